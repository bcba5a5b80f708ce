#pragma once
// Whether a control's caption fits the room its control gives it, as the control draws it: labels from
// their top left corner, buttons and check boxes in their style's contents rectangle. A caption that does
// not fit is clipped on the form.

#include "dialog/DialogLook.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <string>

namespace varnel::test {

struct CaptionFit {
    QString caption;
    QSize needed;
    QSize room;
    bool fits() const { return needed.width() <= room.width() && needed.height() <= room.height(); }
    std::string describe() const {
        return caption.toStdString() + ": needs " + std::to_string(needed.width()) + "x" +
               std::to_string(needed.height()) + ", has " + std::to_string(room.width()) + "x" +
               std::to_string(room.height());
    }
};

// The caption of a label, button or check box and the room it has; nullopt for other controls and for
// empty captions.
inline std::optional<CaptionFit> captionFit(QWidget* widget) {
    QString caption;
    QSize room;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        caption = label->text();
        room = label->contentsRect().size();
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        // The accelerator marker is not drawn.
        caption = button->text().remove(QLatin1Char('&'));
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const auto element =
            qobject_cast<QCheckBox*>(button) ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents;
        room = button->style()->subElementRect(element, &option, button).size();
    } else {
        return std::nullopt;
    }
    if (caption.trimmed().isEmpty())
        return std::nullopt;
    const QFontMetrics metrics(widget->font());
    // Bold in the bitmap face is drawn twice, one pixel apart.
    const int doubleStrike = widget->font().bold() && dialog::isBitmapFace(widget->font()) ? 1 : 0;
    // Text starts at the top (labels) or is centred: it needs the font's ascent above the baseline and
    // what its own letters reach below it.
    const int below = std::max(0, metrics.tightBoundingRect(caption).bottom()) + 1;
    return CaptionFit{
        caption, QSize(metrics.horizontalAdvance(caption) + doubleStrike, metrics.ascent() + below), room};
}

} // namespace varnel::test
