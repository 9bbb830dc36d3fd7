#pragma once

#include <QIcon>
#include <QWidget>

// The maker's logo in the window's header, drawn by the program itself: a click and a double click
// are reported separately (a double click reports its first click as well).
class LogoImage : public QWidget {
    Q_OBJECT

public:
    explicit LogoImage(QWidget* parent = nullptr);

    // The logo's mark alone, as the window's icon.
    static QIcon mark();

signals:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
