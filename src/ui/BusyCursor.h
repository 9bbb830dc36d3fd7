#pragma once

#include <QApplication>

// The wait cursor while a procedure runs. Procedures nest (a load reads before it writes), so the
// cursor goes back only when the outermost one ends; an end without a beginning changes nothing.
class BusyCursor {
public:
    BusyCursor() = default;
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    void setBusy(bool busy) {
        if (busy) {
            ++depth_;
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else if (depth_ > 0) {
            --depth_;
            QApplication::restoreOverrideCursor();
        }
    }

private:
    int depth_ = 0;
};
