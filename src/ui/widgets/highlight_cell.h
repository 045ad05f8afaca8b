// A button with a frame behind it, a few pixels larger, that marks it as the chosen one (the
// window's side buttons, the Texture dialog's layer buttons).
#pragma once

#include <QWidget>

class QFrame;
class QPushButton;

namespace velura::ui {

class THighlightCell final : public QWidget {
public:
    // Takes both as children; the frame keeps its own look and visibility. minButtonWidth:
    // the narrowest the button may become.
    THighlightCell(QPushButton* button, QFrame* frame, int minButtonWidth, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPushButton* button_;
    QFrame* frame_;
    int minButtonWidth_;
};

} // namespace velura::ui
