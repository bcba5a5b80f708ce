#pragma once
// The look of the login form: its fonts and its two pictures, and the picture box that shows one.

#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <QWidget>

namespace varnel::dialog {

// Makes "MS Sans Serif" (from the fonts-wine package) known to the application and gives "Book Antiqua"
// the nearest installed serif face. Runs once a process; later calls do nothing.
void loadDialogFonts();

// The background of the form's container: a light beige panel, 423 x 198, with a black band along its top.
const QImage& loginPanelPicture();
// The emblem beside the entry boxes, 129 x 122.
const QImage& emblemPicture();

// The style of the form's controls: the application's style, with two habits of the original platform.
// The password mask character is "*", and bold "MS Sans Serif" is drawn bold although its face is a
// bitmap face that the font engine cannot embolden (the original drew such text again one pixel to
// the right). Owned by the application.
QStyle* formControlStyle();

// A picture box: its picture at its top left corner, clipped to the box; what the picture leaves open
// shows what lies below.
class PictureBox final : public QWidget {
public:
    explicit PictureBox(QWidget* parent);
    void setPicture(const QImage& picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};

} // namespace varnel::dialog
