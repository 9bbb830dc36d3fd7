/*
 * PageControl stands in for a tab widget. It keeps a list of pages with captions, visibility flags
 * and laid-out rectangles, and shows the current page in a QStackedWidget child. The tabs are
 * wrapped into balanced rows above the page frame and painted with the style's tab-bar elements.
 * Clicks, arrow keys and a window-wide event filter for the Ctrl+Tab shortcuts all go through
 * selectTab, which emits pageChange only when the page actually changes; addPage, setCurrentIndex
 * and setTabVisible switch pages silently. A factory installed once gives screen readers a page
 * tab list whose children are the visible tabs followed by the page stack. arrangeTabs must run
 * after any change to pages, visibility, font or size, because hit testing, painting and the
 * accessible rectangles all read the stored rects.
 */
#include "ui/PageControl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QStyleOptionFocusRect>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>

#include <algorithm>

namespace {
// These are the space around each caption inside its tab, and the gap between the tab frame and
// the page stack.
constexpr int TabPaddingX = 12;
constexpr int TabPaddingY = 4;
constexpr int FrameMargin = 2;
} // namespace

namespace {

// One visible tab as a screen reader sees it: a page tab, selected while its page is shown, which
// its press action (or the list's selection) activates.
class PageTabAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // control_ is a QPointer, so it becomes null when the control is destroyed and isValid then
    // turns false.
    PageTabAccessible(PageControl* control, int index) : control_(control), index_(index) {}

    // Only the upper bound is checked, because tab() creates these only for an index that is not
    // negative.
    bool isValid() const override { return control_ != nullptr && index_ < control_->count(); }
    // A tab has no QObject of its own. This is why the list's indexOfChild matches tabs by their
    // cached interface id and not by object.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return parent() != nullptr ? parent()->window() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(control_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t == QAccessible::Name) return control_->caption(index_);
        // For example, a page captioned Setup is described as "Page Setup".
        if (t == QAccessible::Description) return QStringLiteral("Page %1").arg(control_->caption(index_));
        return {};
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = control_->currentIndex() == index_;
        s.focused = s.selected && control_->hasFocus();
        // A tab counts as invisible when its own tab is hidden or when the whole control is not
        // visible.
        s.invisible = !control_->isTabVisible(index_) || !control_->isVisible();
        s.disabled = !control_->isEnabled();
        return s;
    }

    QRect rect() const override {
        if (!isValid()) return {};
        const QRect tab = control_->tabRect(index_);
        // The rectangle is in global screen coordinates, and it is empty for a hidden tab because
        // tabRect returns an empty rect for one.
        return tab.isEmpty() ? QRect() : QRect(control_->mapToGlobal(tab.topLeft()), tab.size());
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString& action) override {
        if (!isValid()) return;
        // Both actions select the tab, and setFocus also moves the keyboard focus. selectTab
        // ignores a hidden tab, but the focus move still happens.
        if (action == pressAction() || action == setFocusAction()) control_->selectTab(index_);
        if (action == setFocusAction()) control_->setFocus(Qt::OtherFocusReason);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<PageControl> control_;
    int index_;
};

// The control as a page tab list: the visible tabs first, then the page stack, so that a screen
// reader reaches the controls of the shown page as well.
class PageControlAccessible final : public QAccessibleWidget
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    ,
                                    public QAccessibleSelectionInterface
#endif
{
public:
    explicit PageControlAccessible(PageControl* control) : QAccessibleWidget(control, QAccessible::PageTabList) {}
    // The tab interfaces were registered with QAccessible by tab(), so their ids are released
    // here, together with the list.
    ~PageControlAccessible() override {
        for (QAccessible::Id id : std::as_const(tabs_))
            QAccessible::deleteAccessibleInterface(id);
    }

    PageControl* control() const { return static_cast<PageControl*>(widget()); }

    // The extra child is the page stack, which always comes after the visible tabs.
    int childCount() const override { return static_cast<int>(control()->visibleTabs().size()) + 1; }

    QAccessibleInterface* child(int index) const override {
        const std::vector<int> visible = control()->visibleTabs();
        if (index < 0) return nullptr;
        // Child numbers count visible tabs only. For example, with pages 0 to 3 and page 1 hidden,
        // children 0, 1 and 2 are pages 0, 2 and 3, and child 3 is the stack.
        if (index < static_cast<int>(visible.size())) return tab(visible[static_cast<std::size_t>(index)]);
        if (index == static_cast<int>(visible.size())) return QAccessible::queryAccessibleInterface(stack());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr) return -1;
        const std::vector<int> visible = control()->visibleTabs();
        // A tab is found only if tab() has already created and cached it; otherwise the result is
        // -1.
        if (child->role() == QAccessible::PageTab) {
            for (std::size_t k = 0; k < visible.size(); ++k)
                if (tabs_.contains(visible[k]) &&
                    QAccessible::accessibleInterface(tabs_.value(visible[k])) == child)
                    return static_cast<int>(k);
            return -1;
        }
        return child->object() == stack() ? static_cast<int>(visible.size()) : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = control()->mapFromGlobal(QPoint(x, y));
        // Points over no tab fall through to the widget's own children, such as the stack and the
        // controls of the shown page.
        for (int i : control()->visibleTabs())
            if (control()->tabRect(i).contains(local)) return tab(i);
        return QAccessibleWidget::childAt(x, y);
    }

    QAccessibleInterface* focusChild() const override {
        // The current tab is the focus child only while the control itself holds the focus and
        // that tab is visible.
        return control()->hasFocus() && control()->isTabVisible(control()->currentIndex())
                   ? tab(control()->currentIndex())
                   : QAccessibleWidget::focusChild();
    }

    QString text(QAccessible::Text t) const override {
        QString shown = QAccessibleWidget::text(t);
        // These defaults apply only when no accessible name or description has been set on the
        // widget.
        if (t == QAccessible::Name && shown.isEmpty()) return QStringLiteral("Pages");
        if (t == QAccessible::Description && shown.isEmpty())
            return QStringLiteral("Ctrl+Tab and Ctrl+Page Down show the next page, Ctrl+Shift+Tab and "
                                  "Ctrl+Page Up the previous one; the arrow keys move between the tabs");
        return shown;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
        if (type == QAccessible::SelectionInterface) return static_cast<QAccessibleSelectionInterface*>(this);
#endif
        return QAccessibleWidget::interface_cast(type);
    }

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // At most one tab is selected, the current one. The count is 0 while the current page's tab is
    // hidden.
    int selectedItemCount() const override { return control()->isTabVisible(control()->currentIndex()) ? 1 : 0; }
    QList<QAccessibleInterface*> selectedItems() const override {
        if (selectedItemCount() == 0) return {};
        return {tab(control()->currentIndex())};
    }
    bool isSelected(QAccessibleInterface* item) const override {
        return item != nullptr && selectedItemCount() == 1 && item == tab(control()->currentIndex());
    }
    bool select(QAccessibleInterface* item) override {
        const int k = indexOfChild(item);
        const std::vector<int> visible = control()->visibleTabs();
        // The child number is mapped back through the visible list, so only a visible tab can be
        // selected.
        if (k < 0 || k >= static_cast<int>(visible.size())) return false;
        control()->selectTab(visible[static_cast<std::size_t>(k)]);
        return true;
    }
    // One page is always shown: the selection cannot be emptied or widened.
    bool unselect(QAccessibleInterface*) override { return false; }
    bool selectAll() override { return false; }
    bool clear() override { return false; }
#endif

    QAccessibleInterface* tab(int index) const {
        // Tab interfaces are created on first request, registered, and cached by page index. tabs_
        // is mutable because the const accessors create them.
        if (index < 0 || index >= control()->count()) return nullptr;
        if (const auto known = tabs_.constFind(index); known != tabs_.constEnd())
            return QAccessible::accessibleInterface(*known);
        auto* made = new PageTabAccessible(control(), index);
        tabs_.insert(index, QAccessible::registerAccessibleInterface(made));
        return made;
    }

private:
    // This finds the stack_ created in the constructor, as the direct QStackedWidget child.
    QWidget* stack() const { return control()->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly); }

    mutable QHash<int, QAccessible::Id> tabs_;
};

QAccessibleInterface* pageControlAccessible(const QString& className, QObject* object) {
    // Any other class name yields null, so Qt goes on to other factories or its default interface.
    if (className == QLatin1String("PageControl") && object != nullptr && object->isWidgetType())
        return new PageControlAccessible(static_cast<PageControl*>(object));
    return nullptr;
}

} // namespace

PageControl::PageControl(QWidget* parent)
    : QWidget(parent), stack_(new QStackedWidget(this)), tabFont_(font()) {
    // The function-local static makes the factory install happen only once per process, on the
    // first construction.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(pageControlAccessible);
        return true;
    }();
    (void)factoryInstalled;
    // The pages hide whatever lies on the window behind the control.
    setAutoFillBackground(true);
    stack_->setAutoFillBackground(true);
    // The tabs take the focus from the Tab key, as a tab bar's do; a click does not move it there.
    setFocusPolicy(Qt::TabFocus);
    // The window-wide page keys: seen before the control that has the focus, as key preview does.
    qApp->installEventFilter(this);
}

// The first page added becomes current at once, without pageChange. The return value is the new
// page's index.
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
    // Hiding the current tab moves to the first visible tab, not to a neighbour, and emits no
    // pageChange. If no tab is left visible, the hidden page stays current. Showing a tab never
    // changes the current page.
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
    // This may select a page whose tab is hidden, and it emits no pageChange.
    if (index < 0 || index >= count()) return;
    activate(index);
    update();
}

std::vector<int> PageControl::visibleTabs() const {
    std::vector<int> visible;
    for (int i = 0; i < count(); ++i)
        if (tabs_[static_cast<std::size_t>(i)].visible) visible.push_back(i);
    return visible;
}

bool PageControl::selectTab(int index) {
    // The result is false for a hidden or out-of-range index, and true when the tab is already
    // current, even though nothing is then emitted.
    if (!isTabVisible(index)) return false;
    if (index != current_) {
        activate(index);
        update();
        emit pageChange(index);
    }
    return true;
}

int PageControl::neighbour(int step) const {
    const std::vector<int> visible = visibleTabs();
    // An empty visible list, including a control with no pages, yields -1.
    if (visible.empty()) return -1;
    const auto at = std::find(visible.begin(), visible.end(), current_);
    // The current page's tab may be hidden: count from where it would stand.
    const auto n = static_cast<int>(visible.size());
    // When the current tab is hidden, lower_bound gives the slot it would occupy. For example,
    // with visible {0, 2, 3} and current 1, the slot is 1. Forward steps from 1 - 1 = 0, giving 2,
    // and back steps from 1, giving 0.
    int position = at != visible.end()
                       ? static_cast<int>(at - visible.begin())
                       : static_cast<int>(std::lower_bound(visible.begin(), visible.end(), current_) - visible.begin()) -
                             (step > 0 ? 1 : 0);
    // The double modulo keeps negative sums in range. For example, with three visible tabs, (0 -
    // 1) % 3 = -1 becomes (-1 + 3) % 3 = 2, which wraps to the last tab.
    position = ((position + step) % n + n) % n;
    return visible[static_cast<std::size_t>(position)];
}

QRect PageControl::tabRect(int index) const {
    return isTabVisible(index) ? tabs_[static_cast<std::size_t>(index)].rect : QRect();
}

void PageControl::setTabFont(const QFont& font) {
    tabFont_ = font;
    arrangeTabs();
}

// There is no range check here, so callers must pass a valid index. This neither repaints nor
// emits pageChange.
void PageControl::activate(int index) {
    const int previous = current_;
    current_ = index;
    stack_->setCurrentWidget(tabs_[static_cast<std::size_t>(index)].page);
    if (previous != index) notifyAccessibility(previous);
}

void PageControl::notifyAccessibility(int previous) {
    if (!QAccessible::isActive()) return;
    // The cast relies on the interface coming from pageControlAccessible, which is the factory
    // installed for this class.
    auto* list = static_cast<PageControlAccessible*>(QAccessible::queryAccessibleInterface(this));
    if (list == nullptr) return;
    QAccessible::State selected;
    selected.selected = true;
    // previous is -1 after the first addPage; tab() returns null for it, so it is skipped.
    for (int index : {previous, current_}) {
        QAccessibleInterface* tab = list->tab(index);
        if (tab == nullptr) continue;
        QAccessibleStateChangeEvent changed(tab, selected);
        QAccessible::updateAccessibility(&changed);
    }
    QAccessibleEvent selection(this, QAccessible::Selection);
    // While the new current tab is hidden, indexOfChild gives -1 for the child.
    selection.setChild(list->indexOfChild(list->tab(current_)));
    QAccessible::updateAccessibility(&selection);
    if (hasFocus()) {
        QAccessibleEvent focus(list->tab(current_), QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

namespace {

// Splits tabs of the given widths into rows no wider than limit, in order; a tab wider than the limit
// gets a row of its own.
std::vector<std::vector<std::size_t>> fillRows(const std::vector<std::pair<std::size_t, int>>& widths,
                                               int limit) {
    // The result starts with one empty row, so even zero tabs produce one row. The check on used >
    // 0 gives a tab wider than the limit a row of its own. For example, widths 50, 60 and 40 with
    // limit 100 give [50] and [60, 40].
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
    // The width is clamped to at least 1, so a control not yet laid out still gets one tab per row
    // and no division by zero.
    const int available = std::max(width(), 1);
    std::vector<std::pair<std::size_t, int>> widths;
    int total = 0;
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        // Every rect is reset first, so hidden tabs keep an empty rect, which tabRect and hit
        // testing rely on.
        tabs_[i].rect = QRect();
        if (!tabs_[i].visible) continue;
        widths.emplace_back(i, metrics.horizontalAdvance(tabs_[i].caption) + 2 * TabPaddingX);
        total += widths.back().second;
    }
    auto rows = fillRows(widths, available);
    // The limit starts at the average row width and grows by 8 until it needs no more rows than
    // the greedy fill. For example, four 100-wide tabs in 350 give [3] and [1] greedily, and limit
    // 200 gives [2] and [2]. If no limit below the available width qualifies, the greedy rows
    // stay.
    for (int limit = total / static_cast<int>(rows.size()); limit < available; limit += 8) {
        auto balanced = fillRows(widths, limit);
        if (balanced.size() <= rows.size()) {
            rows = std::move(balanced);
            break;
        }
    }
    // A single row keeps its natural widths; rows are stretched only when the tabs wrap.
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
            // The spare width is shared evenly, and the remainder goes to the last tab so that the
            // row ends exactly at the edge. For example, a spare of 10 over 3 tabs gives 3, 3 and
            // 4.
            const int extra = spare / count + (k + 1 == count ? spare % count : 0);
            tabs_[index].rect = QRect(x, static_cast<int>(r) * rowHeight, widthOf[index] + extra, rowHeight);
            x += tabs_[index].rect.width();
        }
    }
    tabsHeight_ = static_cast<int>(rows.size()) * rowHeight;
    if (QAccessible::isActive()) {
        // The visible tabs, and with them the child numbering, may have changed, so screen readers
        // are told to re-read the children.
        QAccessibleEvent reordered(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reordered);
    }
    // The stack sits below the tab rows, inset by the frame margin on every side.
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
    const std::vector<int> visible = visibleTabs();
    const auto rowOf = [this](int index) { return tabs_[static_cast<std::size_t>(index)].rect.top(); };
    // A tab bar's tabs overlap the frame by this much: the current tab of the row next to the page
    // covers the frame's top edge and joins the page.
    const int baseOverlap = std::max(style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this), 0);
    for (std::size_t k = 0; k < visible.size(); ++k) {
        const int i = visible[k];
        const Tab& tab = tabs_[static_cast<std::size_t>(i)];
        QStyleOptionTab option;
        option.initFrom(this);
        option.fontMetrics = QFontMetrics(tabFont_);
        option.rect = tab.rect;
        option.text = tab.caption;
        option.shape = QTabBar::RoundedNorth;
        // Each row has its own first and last tab: the last one keeps its right edge inside the row.
        const bool first = k == 0 || rowOf(visible[k - 1]) != tab.rect.top();
        const bool last = k + 1 == visible.size() || rowOf(visible[k + 1]) != tab.rect.top();
        option.position = first && last ? QStyleOptionTab::OnlyOneTab
                          : first       ? QStyleOptionTab::Beginning
                          : last        ? QStyleOptionTab::End
                                        : QStyleOptionTab::Middle;
        // selectedPosition refers to neighbours in the same row only, because first and last are
        // decided per row.
        if (!first && visible[k - 1] == current_)
            option.selectedPosition = QStyleOptionTab::PreviousIsSelected;
        if (!last && visible[k + 1] == current_) option.selectedPosition = QStyleOptionTab::NextIsSelected;
        if (i == current_) option.state |= QStyle::State_Selected;
        // Only the current tab shows the control's focus.
        option.state &= ~QStyle::State_HasFocus;
        if (i == current_ && hasFocus()) option.state |= QStyle::State_HasFocus;
        // A tab paints inside its own place, as in a tab bar of its own: styles fill the current
        // tab's base well below the tab, which here would wipe out the tabs of the next row and the
        // frame's sides beside the pages.
        const bool joinsPage = i == current_ && tab.rect.bottom() + 1 == tabsHeight_;
        painter.save();
        painter.setClipRect(tab.rect.adjusted(0, 0, 0, joinsPage ? baseOverlap : 0));
        painter.drawControl(QStyle::CE_TabBarTab, option);
        painter.restore();
        if (i == current_ && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            // The focus rectangle is drawn 3 pixels inside the current tab.
            focus.rect = tab.rect.adjusted(3, 3, -3, -3);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }
}

void PageControl::mousePressEvent(QMouseEvent* event) {
    // Only left clicks count. Hidden tabs have empty rects and so are never hit, and clicks
    // outside every tab do nothing.
    if (event->button() != Qt::LeftButton) return;
    for (int i = 0; i < count(); ++i) {
        if (!tabRect(i).contains(event->position().toPoint())) continue;
        selectTab(i);
        return;
    }
}

void PageControl::keyPressEvent(QKeyEvent* event) {
    const auto held = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                            Qt::MetaModifier);
    // Keys with any modifier go to the base class. The Ctrl shortcuts have normally been taken by
    // the event filter before this point.
    if (held == Qt::NoModifier) {
        const std::vector<int> visible = visibleTabs();
        int target = -1;
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            // The arrows stop at the ends, as a tab bar's do.
            if (!visible.empty() && current_ != visible.front()) target = neighbour(-1);
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            if (!visible.empty() && current_ != visible.back()) target = neighbour(1);
            break;
        case Qt::Key_Home:
            if (!visible.empty()) target = visible.front();
            break;
        case Qt::Key_End:
            if (!visible.empty()) target = visible.back();
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
        }
        if (target >= 0) selectTab(target);
        // The event is accepted even when the target is -1, so an arrow at either end goes no
        // further.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PageControl::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
    // The focus is announced on the current tab, provided that tab is visible.
    if (QAccessible::isActive() && isTabVisible(current_)) {
        auto* list = static_cast<PageControlAccessible*>(QAccessible::queryAccessibleInterface(this));
        if (QAccessibleInterface* tab = list != nullptr ? list->tab(current_) : nullptr) {
            QAccessibleEvent focus(tab, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
    }
}

void PageControl::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

bool PageControl::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees key presses for every widget in the application, so it acts only on those in
    // this control's own window.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Returning true consumes the key, so the focused widget never receives a page shortcut.
        if (widget->window() == window() && windowShortcut(*static_cast<QKeyEvent*>(event))) return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Ctrl+Tab and Ctrl+PgDn forward, Ctrl+Shift+Tab and Ctrl+PgUp back, wrapping round, with exactly
// these modifiers; the keypad's PgUp and PgDn count as well.
bool PageControl::windowShortcut(const QKeyEvent& key) {
    // A disabled control, or one not visible in its window, leaves the keys to the other widgets.
    if (!isEnabled() || !isVisibleTo(window())) return false;
    const auto held = key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                         Qt::MetaModifier);
    int step = 0;
    if (held == Qt::ControlModifier) {
        if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_PageDown) step = 1;
        // Ctrl with Key_Backtab alone is also treated as a backward step.
        if (key.key() == Qt::Key_Backtab || key.key() == Qt::Key_PageUp) step = -1;
    } else if (held == (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) step = -1;
    }
    if (step == 0) return false;
    const int target = neighbour(step);
    if (target >= 0) selectTab(target);
    // The key is consumed even when no tab is visible and nothing moves.
    return true;
}

void PageControl::resizeEvent(QResizeEvent*) {
    // A new width may change how the tabs wrap, and so the height of the tab rows and the stack's
    // place.
    arrangeTabs();
}
