#pragma once

#include <QFont>
#include <QWidget>

#include <vector>

class QStackedWidget;

// A page control whose tabs wrap into as many rows as they need, each tab shown or hidden on its
// own. Only a click on a tab raises pageChange; activating a page from code does not.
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

signals:
    void pageChange(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Tab {
        QWidget* page = nullptr;
        QString caption;
        bool visible = true;
        QRect rect;
    };

    void arrangeTabs();
    void activate(int index);

    std::vector<Tab> tabs_;
    QStackedWidget* stack_;
    QFont tabFont_;
    int current_ = -1;
    int tabsHeight_ = 0;
};
