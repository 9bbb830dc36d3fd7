#pragma once

#include <QFont>
#include <QWidget>

#include <vector>

class QStackedWidget;

// A page control whose tabs wrap into as many rows as they need, each tab shown or hidden on its
// own. Only the user's choice of a tab (a click, the keyboard, or an assistive tool selecting the
// tab) raises pageChange; activating a page from code does not.
//
// Keyboard: Ctrl+Tab / Ctrl+Shift+Tab and Ctrl+PgDn / Ctrl+PgUp move to the next / previous visible
// page from anywhere in the window (wrapping round); with the focus on the tabs, the arrow keys, Home
// and End move between them. Screen readers see a page tab list whose children are the visible
// tabs, followed by the pages.
class PageControl : public QWidget {
    Q_OBJECT

public:
    explicit PageControl(QWidget* parent = nullptr);

    int addPage(QWidget* page, const QString& caption);
    int count() const { return static_cast<int>(tabs_.size()); }
    QWidget* page(int index) const;
    int indexOf(const QWidget* page) const;
    QString caption(int index) const;

    bool isTabVisible(int index) const;
    // Hiding the active page's tab activates the first visible page.
    void setTabVisible(int index, bool visible);

    int currentIndex() const { return current_; }
    QWidget* currentPage() const { return page(current_); }
    void setCurrentIndex(int index);

    // Where the tab is drawn, in this widget's coordinates; empty while the tab is hidden.
    QRect tabRect(int index) const;

    void setTabFont(const QFont& font);

    // The indices of the visible tabs, in order.
    std::vector<int> visibleTabs() const;
    // Activates a tab as the user's choice: raises pageChange when the page changes. Hidden tabs and
    // indices out of range are refused.
    bool selectTab(int index);

signals:
    void pageChange(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Tab {
        QWidget* page = nullptr;
        QString caption;
        bool visible = true;
        QRect rect;
    };

    void arrangeTabs();
    void activate(int index);
    // The visible tab step places away from the current one, wrapping round; -1 without visible tabs.
    int neighbour(int step) const;
    bool windowShortcut(const QKeyEvent& key);
    void notifyAccessibility(int previous);

    std::vector<Tab> tabs_;
    QStackedWidget* stack_;
    QFont tabFont_;
    int current_ = -1;
    int tabsHeight_ = 0;
};
