#pragma once
// The look of the login form: its fonts and its two pictures, and the picture box that shows one.

#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <QWidget>

#include <functional>

namespace varnel::dialog {

// Makes "MS Sans Serif" (from the fonts-wine package) and its scalable stand-in known to the application
// and gives "Book Antiqua" the nearest installed serif face. Runs once a process; later calls do nothing.
void loadDialogFonts();

// Who draws a control's text: the style (labels, buttons, check boxes, the list's closed field), which
// can embolden the bitmap face, or the widget itself (entry boxes), which cannot.
enum class TextDrawing { ByStyle, ByWidget };

// The face of the form's controls: "MS Sans Serif" at the given size. The bitmap face has strikes for one
// device pixel per logical pixel only; at any other device pixel ratio, and wherever the widget draws its
// own text, a scalable face stands in, sized to the bitmap face's cap height and stretched to its advance,
// so that captions keep their place and width in logical pixels.
QFont sansSerifFont(double points, bool bold, qreal devicePixelRatio,
                    TextDrawing drawing = TextDrawing::ByStyle);

// The notice's face: "Book Antiqua" 8.25 pt regular. Its stand-ins are taller for their size: one that
// would reach below a label of the given height is set smaller, so that the notice is not clipped.
QFont noticeFont(int labelHeight);

// True for the bitmap face itself (not its stand-in).
bool isBitmapFace(const QFont& font);

// The background of the form's container: a light beige panel, 423 x 198 logical pixels, with a black
// band along its top, drawn at the given device pixel ratio.
QImage loginPanelPicture(qreal devicePixelRatio = 1.0);
// The emblem beside the entry boxes, 129 x 122 logical pixels.
QImage emblemPicture(qreal devicePixelRatio = 1.0);

// The style of the form's controls: the application's style, with two habits of the original platform.
// The password mask character is "*", and bold "MS Sans Serif" is drawn bold although its face is a
// bitmap face that the font engine cannot embolden (the original drew such text again one pixel to
// the right). Owned by the application.
QStyle* formControlStyle();

// A picture box: its picture at its top left corner, clipped to the box; what the picture leaves open
// shows what lies below. The picture is drawn anew for the device pixel ratio the box is shown at.
class PictureBox final : public QWidget {
public:
    using Picture = std::function<QImage(qreal devicePixelRatio)>;

    explicit PictureBox(QWidget* parent);
    void setPicture(Picture picture);
    // The picture as last drawn (null before the first paint).
    const QPixmap& drawnPicture() const { return drawn_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Picture picture_;
    QPixmap drawn_;
};

} // namespace varnel::dialog
