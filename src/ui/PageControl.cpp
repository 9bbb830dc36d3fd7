#include "ui/PageControl.h"

#include <QMouseEvent>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>

namespace {
constexpr int TabPaddingX = 12;
constexpr int TabPaddingY = 4;
constexpr int FrameMargin = 2;
} // namespace

PageControl::PageControl(QWidget* parent)
    : QWidget(parent), stack_(new QStackedWidget(this)), tabFont_(font()) {
    // The pages hide whatever lies on the window behind the control.
    setAutoFillBackground(true);
    stack_->setAutoFillBackground(true);
}

int PageControl::addPage(QWidget* page, const QString& caption) {
    tabs_.push_back({page, caption, true, {}});
    stack_->addWidget(page);
    if (current_ < 0) activate(0);
    arrangeTabs();
    return count() - 1;
}

QWidget* PageControl::page(int index) const {
    return index >= 0 && index < count() ? tabs_[static_cast<std::size_t>(index)].page : nullptr;
}

int PageControl::indexOf(const QWidget* page) const {
    for (int i = 0; i < count(); ++i)
        if (tabs_[static_cast<std::size_t>(i)].page == page) return i;
    return -1;
}

QString PageControl::caption(int index) const {
    return index >= 0 && index < count() ? tabs_[static_cast<std::size_t>(index)].caption : QString();
}

bool PageControl::isTabVisible(int index) const {
    return index >= 0 && index < count() && tabs_[static_cast<std::size_t>(index)].visible;
}

void PageControl::setTabVisible(int index, bool visible) {
    if (index < 0 || index >= count()) return;
    tabs_[static_cast<std::size_t>(index)].visible = visible;
    if (!visible && index == current_) {
        for (int i = 0; i < count(); ++i)
            if (tabs_[static_cast<std::size_t>(i)].visible) {
                activate(i);
                break;
            }
    }
    arrangeTabs();
}

void PageControl::setCurrentIndex(int index) {
    if (index < 0 || index >= count()) return;
    activate(index);
    update();
}

QRect PageControl::tabRect(int index) const {
    return isTabVisible(index) ? tabs_[static_cast<std::size_t>(index)].rect : QRect();
}

void PageControl::setTabFont(const QFont& font) {
    tabFont_ = font;
    arrangeTabs();
}

void PageControl::activate(int index) {
    current_ = index;
    stack_->setCurrentWidget(tabs_[static_cast<std::size_t>(index)].page);
}

namespace {

// Splits tabs of the given widths into rows no wider than limit, in order; a tab wider than the limit
// gets a row of its own.
std::vector<std::vector<std::size_t>> fillRows(const std::vector<std::pair<std::size_t, int>>& widths,
                                               int limit) {
    std::vector<std::vector<std::size_t>> rows(1);
    int used = 0;
    for (const auto& [index, width] : widths) {
        if (used > 0 && used + width > limit) {
            rows.emplace_back();
            used = 0;
        }
        rows.back().push_back(index);
        used += width;
    }
    return rows;
}

} // namespace

// Tabs wrap into as few rows as the width allows, balanced so that the rows hold about the same width
// of tabs; each row is then stretched to the full width, so the rows line up.
void PageControl::arrangeTabs() {
    const QFontMetrics metrics(tabFont_);
    const int rowHeight = metrics.height() + 2 * TabPaddingY;
    const int available = std::max(width(), 1);
    std::vector<std::pair<std::size_t, int>> widths;
    int total = 0;
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        tabs_[i].rect = QRect();
        if (!tabs_[i].visible) continue;
        widths.emplace_back(i, metrics.horizontalAdvance(tabs_[i].caption) + 2 * TabPaddingX);
        total += widths.back().second;
    }
    auto rows = fillRows(widths, available);
    for (int limit = total / static_cast<int>(rows.size()); limit < available; limit += 8) {
        auto balanced = fillRows(widths, limit);
        if (balanced.size() <= rows.size()) {
            rows = std::move(balanced);
            break;
        }
    }
    const bool wrapped = rows.size() > 1;
    std::vector<int> widthOf(tabs_.size(), 0);
    for (const auto& [index, width] : widths)
        widthOf[index] = width;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto count = static_cast<int>(rows[r].size());
        int natural = 0;
        for (std::size_t index : rows[r])
            natural += widthOf[index];
        const int spare = wrapped && count > 0 ? std::max(available - natural, 0) : 0;
        int x = 0;
        for (int k = 0; k < count; ++k) {
            const std::size_t index = rows[r][static_cast<std::size_t>(k)];
            const int extra = spare / count + (k + 1 == count ? spare % count : 0);
            tabs_[index].rect = QRect(x, static_cast<int>(r) * rowHeight, widthOf[index] + extra, rowHeight);
            x += tabs_[index].rect.width();
        }
    }
    tabsHeight_ = static_cast<int>(rows.size()) * rowHeight;
    stack_->setGeometry(FrameMargin, tabsHeight_ + FrameMargin, width() - 2 * FrameMargin,
                        height() - tabsHeight_ - 2 * FrameMargin);
    update();
}

void PageControl::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.rect = QRect(0, tabsHeight_, width(), height() - tabsHeight_);
    frame.shape = QTabBar::RoundedNorth;
    painter.drawPrimitive(QStyle::PE_FrameTabWidget, frame);

    painter.setFont(tabFont_);
    for (int i = 0; i < count(); ++i) {
        const Tab& tab = tabs_[static_cast<std::size_t>(i)];
        if (!tab.visible) continue;
        QStyleOptionTab option;
        option.initFrom(this);
        option.fontMetrics = QFontMetrics(tabFont_);
        option.rect = tab.rect;
        option.text = tab.caption;
        option.shape = QTabBar::RoundedNorth;
        option.position = QStyleOptionTab::Middle;
        if (i == current_) option.state |= QStyle::State_Selected;
        painter.drawControl(QStyle::CE_TabBarTab, option);
    }
}

void PageControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    for (int i = 0; i < count(); ++i) {
        if (!tabRect(i).contains(event->position().toPoint())) continue;
        if (i != current_) {
            activate(i);
            update();
            emit pageChange(i);
        }
        return;
    }
}

void PageControl::resizeEvent(QResizeEvent*) {
    arrangeTabs();
}
