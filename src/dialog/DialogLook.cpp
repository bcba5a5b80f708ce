#include "dialog/DialogLook.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QRadialGradient>

namespace varnel::dialog {

void loadDialogFonts() {
    static const bool loaded = [] {
        // NOTE: fonts-wine keeps its faces out of fontconfig's folders, so the file is added by hand.
        for (const char* file :
             {"/usr/share/wine/fonts/ms_sans_serif.ttf", "/usr/share/fonts/wine/ms_sans_serif.ttf"}) {
            if (QFile::exists(QString::fromLatin1(file)) &&
                QFontDatabase::addApplicationFont(QString::fromLatin1(file)) >= 0)
                break;
        }
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("DejaVu Sans")});
        // Book Antiqua is a Palatino design: its free clones first, then any serif face.
        QFont::insertSubstitutions(QStringLiteral("Book Antiqua"),
                                   {QStringLiteral("TeX Gyre Pagella"), QStringLiteral("P052"),
                                    QStringLiteral("URW Palladio L"), QStringLiteral("Palatino"),
                                    QStringLiteral("DejaVu Serif")});
        return true;
    }();
    (void)loaded;
}

namespace {

class FormControlStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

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
        if (font.bold() && font.family() == QLatin1String("MS Sans Serif"))
            QProxyStyle::drawItemText(painter, rect.translated(1, 0), flags, palette, enabled, text,
                                      textRole);
    }
};

QImage drawPanel() {
    QImage image(423, 198, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient beige(0, 0, 0, 198);
    beige.setColorAt(0.0, QColor(246, 240, 224));
    beige.setColorAt(1.0, QColor(232, 222, 196));
    painter.fillRect(image.rect(), beige);
    // The band lies in the container's top 24 pixels, which the window hides.
    painter.fillRect(QRect(0, 0, 423, 20), Qt::black);
    painter.fillRect(QRect(0, 20, 423, 2), QColor(128, 0, 0));
    return image;
}

QImage drawEmblem() {
    QImage image(129, 122, QImage::Format_ARGB32_Premultiplied);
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

const QImage& loginPanelPicture() {
    static const QImage picture = drawPanel();
    return picture;
}

const QImage& emblemPicture() {
    static const QImage picture = drawEmblem();
    return picture;
}

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {}

void PictureBox::setPicture(const QImage& picture) {
    picture_ = QPixmap::fromImage(picture);
    update();
}

void PictureBox::paintEvent(QPaintEvent* /*event*/) {
    if (picture_.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
}

} // namespace varnel::dialog
