#include "dialog/DialogLook.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QRadialGradient>
#include <QScreen>
#include <QStyleOption>

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <unordered_map>
#include <utility>

namespace varnel::dialog {

namespace {

constexpr const char* kBitmapFace = "MS Sans Serif";
// A sans face with a real bold (fonts-liberation2). NOTE: fonts-wine's Tahoma is no choice: its bold
// file is the regular outline set wider, and the font engine's synthetic bold is too light.
constexpr const char* kStandInFace = "Liberation Sans";
// Text whose width the stand-in is stretched to: the letters the captions are made of.
constexpr const char* kAdvanceSample = "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789:&.";

void addFontFile(const char* name) {
    // NOTE: fonts-wine keeps its faces out of fontconfig's folders, so the file is added by hand.
    for (const char* folder : {"/usr/share/wine/fonts/", "/usr/share/fonts/wine/"}) {
        const QString file = QString::fromLatin1(folder) + QString::fromLatin1(name);
        if (QFile::exists(file) && QFontDatabase::addApplicationFont(file) >= 0)
            return;
    }
}

} // namespace

void loadDialogFonts() {
    static const bool loaded = [] {
        addFontFile("ms_sans_serif.ttf");
        QFont::insertSubstitutions(QString::fromLatin1(kBitmapFace),
                                   {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("DejaVu Sans")});
        QFont::insertSubstitution(QString::fromLatin1(kStandInFace), QStringLiteral("DejaVu Sans"));
        // Book Antiqua is a Palatino design: its free clones first, then any serif face.
        QFont::insertSubstitutions(QStringLiteral("Book Antiqua"),
                                   {QStringLiteral("TeX Gyre Pagella"), QStringLiteral("P052"),
                                    QStringLiteral("URW Palladio L"), QStringLiteral("Palatino"),
                                    QStringLiteral("DejaVu Serif")});
        return true;
    }();
    (void)loaded;
}

QFont noticeFont(int labelHeight) {
    loadDialogFonts();
    // Measured once a process for each height and screen resolution: measuring lays text out.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const auto key = std::make_pair(labelHeight, screen ? screen->logicalDotsPerInchY() : 0.0);
    static std::map<std::pair<int, qreal>, QFont> measured;
    if (const auto found = measured.find(key); found != measured.end())
        return found->second;
    QFont font(QStringLiteral("Book Antiqua"));
    font.setBold(false);
    for (double points = 8.25; points > 6.0; points -= 0.25) {
        font.setPointSizeF(points);
        // A label draws from its top: the deepest letters end below the baseline at the ascent.
        const QFontMetrics metrics(font);
        if (metrics.ascent() + metrics.tightBoundingRect(QStringLiteral("gjpqy")).bottom() + 1 <= labelHeight)
            break;
    }
    measured.emplace(key, font);
    return font;
}

bool isBitmapFace(const QFont& font) {
    return font.family() == QLatin1String(kBitmapFace);
}

namespace {

// The stand-in's size and stretch for the bitmap face at a size: the same cap height, the same advance.
struct StandIn {
    double points;
    int stretch;
};

StandIn measureStandIn(double points, bool bold) {
    loadDialogFonts();
    // The bitmap face's bold is its regular strike drawn twice: its advance is the regular one.
    QFont bitmap(QString::fromLatin1(kBitmapFace));
    bitmap.setPointSizeF(points);
    const QFontMetricsF bitmapMetrics(bitmap);

    constexpr double probePoints = 100.0;
    QFont probe(QString::fromLatin1(kStandInFace));
    probe.setPointSizeF(probePoints);
    probe.setBold(bold);
    const double capScale = bitmapMetrics.tightBoundingRect(QStringLiteral("H")).height() /
                            QFontMetricsF(probe).tightBoundingRect(QStringLiteral("H")).height();
    probe.setPointSizeF(probePoints * capScale);
    const QString sample = QString::fromLatin1(kAdvanceSample);
    const double stretch =
        100.0 * bitmapMetrics.horizontalAdvance(sample) / QFontMetricsF(probe).horizontalAdvance(sample);
    return {probePoints * capScale, std::clamp(qRound(stretch), 50, 200)};
}

const StandIn& standIn(double points, bool bold) {
    // Fonts are made on the application's thread only.
    static std::map<std::pair<double, bool>, StandIn> measured;
    const auto key = std::make_pair(points, bold);
    auto found = measured.find(key);
    if (found == measured.end())
        found = measured.emplace(key, measureStandIn(points, bold)).first;
    return found->second;
}

} // namespace

QFont sansSerifFont(double points, bool bold, qreal devicePixelRatio, TextDrawing drawing) {
    loadDialogFonts();
    if (drawing == TextDrawing::ByStyle && qFuzzyCompare(devicePixelRatio, 1.0)) {
        QFont font(QString::fromLatin1(kBitmapFace));
        font.setPointSizeF(points);
        font.setBold(bold);
        return font;
    }
    const StandIn& size = standIn(points, bold);
    QFont font(QString::fromLatin1(kStandInFace));
    font.setPointSizeF(size.points);
    font.setStretch(size.stretch);
    font.setBold(bold);
    return font;
}

namespace {

// The style keeps what it draws of a control (a button's face, a frame) in the pixmap cache under the
// palette's cache key. Each window of the form gives its controls palettes of their own, with the same
// colours every time, so the faces would be drawn anew for each window: the drawing gets one palette that
// stands for those colours, the same object each time, and draws exactly what it would have drawn.
const QPalette& paletteForColours(const QPalette& palette) {
    // The application's thread only, as all drawing. A palette seen before is found by its cache key;
    // another is compared colour by colour with the ones kept.
    static std::list<QPalette> known;
    static std::unordered_map<qint64, const QPalette*> byKey;
    if (const auto seen = byKey.find(palette.cacheKey()); seen != byKey.end())
        return *seen->second;
    constexpr std::size_t kKeys = 256; // palettes of the windows shown lately; never a growing map
    if (byKey.size() >= kKeys)
        byKey.clear();
    for (const QPalette& candidate : known) {
        if (candidate.isCopyOf(palette) || candidate == palette) {
            byKey.emplace(palette.cacheKey(), &candidate);
            return candidate;
        }
    }
    constexpr std::size_t kKept = 16; // a few sets of colours; never a growing list
    if (known.size() >= kKept) {
        known.pop_front();
        byKey.clear(); // it may name the palette let go
    }
    known.push_back(palette);
    byKey.emplace(palette.cacheKey(), &known.back());
    return known.back();
}

// While it lives, the option names the palette that stands for its colours; then its own again.
class OptionWithSharedPalette {
public:
    explicit OptionWithSharedPalette(const QStyleOption* option)
        // The caller made the option for this call; it gets its palette back unchanged.
        : option_(const_cast<QStyleOption*>(option)) {
        if (option_) {
            own_ = option_->palette;
            option_->palette = paletteForColours(own_);
        }
    }
    ~OptionWithSharedPalette() {
        if (option_)
            option_->palette = own_;
    }
    OptionWithSharedPalette(const OptionWithSharedPalette&) = delete;
    OptionWithSharedPalette& operator=(const OptionWithSharedPalette&) = delete;

private:
    QStyleOption* option_;
    QPalette own_;
};

class FormControlStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        const OptionWithSharedPalette shared(option);
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const OptionWithSharedPalette shared(option);
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        const OptionWithSharedPalette shared(option);
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                      const QString& text, QPalette::ColorRole textRole) const override {
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
        const QFont& font = painter->font();
        if (font.bold() && isBitmapFace(font))
            QProxyStyle::drawItemText(painter, rect.translated(1, 0), flags, palette, enabled, text,
                                      textRole);
    }
};

// An image of the given logical size at the device pixel ratio; its painter draws in logical pixels.
QImage pictureImage(QSize logical, qreal devicePixelRatio, QImage::Format format) {
    QImage image(static_cast<int>(std::ceil(logical.width() * devicePixelRatio)),
                 static_cast<int>(std::ceil(logical.height() * devicePixelRatio)), format);
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QImage drawPanel(qreal devicePixelRatio) {
    QImage image = pictureImage(QSize(423, 198), devicePixelRatio, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient beige(0, 0, 0, 198);
    beige.setColorAt(0.0, QColor(246, 240, 224));
    beige.setColorAt(1.0, QColor(232, 222, 196));
    painter.fillRect(QRect(0, 0, 423, 198), beige);
    // The band lies in the container's top 24 pixels, which the window hides.
    painter.fillRect(QRect(0, 0, 423, 20), Qt::black);
    painter.fillRect(QRect(0, 20, 423, 2), QColor(128, 0, 0));
    return image;
}

QImage drawEmblem(qreal devicePixelRatio) {
    QImage image = pictureImage(QSize(129, 122), devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    const QPointF centre(64.5, 50);
    QRadialGradient disc(centre, 48, QPointF(50, 34));
    disc.setColorAt(0.0, QColor(176, 40, 40));
    disc.setColorAt(1.0, QColor(96, 0, 0));
    painter.setPen(QPen(QColor(64, 0, 0), 2));
    painter.setBrush(disc);
    painter.drawEllipse(centre, 46, 46);
    painter.setPen(QPen(QColor(240, 222, 170), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, 40, 40);

    // A padlock: shackle, body, keyhole.
    painter.setPen(QPen(QColor(240, 222, 170), 7, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(QRectF(48, 20, 33, 34), 0, 180 * 16);
    painter.drawLine(QPointF(48, 37), QPointF(48, 45));
    painter.drawLine(QPointF(81, 37), QPointF(81, 45));
    QLinearGradient brass(0, 43, 0, 77);
    brass.setColorAt(0.0, QColor(250, 232, 180));
    brass.setColorAt(1.0, QColor(206, 172, 96));
    painter.setPen(QPen(QColor(80, 50, 10), 1.5));
    painter.setBrush(brass);
    painter.drawRoundedRect(QRectF(38, 43, 53, 34), 5, 5);
    QPainterPath keyhole;
    keyhole.addEllipse(QPointF(64.5, 56), 5, 5);
    keyhole.addRect(QRectF(62.5, 58, 4, 11));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(64, 0, 0));
    painter.drawPath(keyhole.simplified());

    painter.setPen(QColor(64, 0, 64));
    QFont font(QStringLiteral("Book Antiqua"));
    font.setPixelSize(13);
    font.setBold(true);
    painter.setFont(font);
    // The box shows the top 113 rows of the picture.
    painter.drawText(QRectF(0, 97, 129, 15), Qt::AlignCenter, QStringLiteral("VARNEL"));
    return image;
}

} // namespace

QStyle* formControlStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        style = new FormControlStyle(QApplication::style()->name());
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

QImage loginPanelPicture(qreal devicePixelRatio) {
    return drawPanel(devicePixelRatio);
}

QImage emblemPicture(qreal devicePixelRatio) {
    return drawEmblem(devicePixelRatio);
}

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {}

void PictureBox::setPicture(Picture picture) {
    picture_ = std::move(picture);
    drawn_ = QPixmap();
    update();
}

void PictureBox::paintEvent(QPaintEvent* /*event*/) {
    if (!picture_)
        return;
    // The window may have moved to a screen of another pixel density since the last paint.
    const qreal ratio = devicePixelRatioF();
    if (drawn_.isNull() || !qFuzzyCompare(drawn_.devicePixelRatio(), ratio))
        drawn_ = QPixmap::fromImage(picture_(ratio));
    QPainter painter(this);
    painter.drawPixmap(0, 0, drawn_);
}

} // namespace varnel::dialog
