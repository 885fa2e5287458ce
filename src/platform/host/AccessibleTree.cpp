/*
 * Shows a window's views to screen readers as the ATK children of the window's accessible.
 * newWindow ties a ViewHost to a window; when the accessible is first asked for, it builds a Tree,
 * and until then the sync functions do nothing. Tree::sync compares the views' present elements
 * with the copies its children hold and signals the differences, while ATK's questions are
 * answered from those copies. Actions travel the other way, from doAction through the main loop to
 * the view. Both the accessible and the window's data point at the Tree, so whichever of detach
 * and the accessible's finalizer comes first clears both and deletes it.
 */
#include "platform/host/AccessibleTree.h"

#include <atk/atk.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Guarded.h"
#include "platform/view/View.h"

namespace lumetto::accessibility {

namespace {

// Names the window data that holds the borrowed ViewHost, set by newWindow and cleared by detach.
constexpr const char* hostKey = "lumetto-view-host";
constexpr const char* treeKey = "lumetto-accessible-tree";
GQuark treeQuark() {
    // GLib keeps the pointer instead of copying the name, so the name must be one that lives as
    // long as the program, as a literal does.
    static const GQuark quark = g_quark_from_static_string(treeKey);
    return quark;
}

class Tree;

// What one child of the window's accessible stands for: a view's element, or the line announcements go to.
struct ElementData {
    // Null once the tree has let go of the element, which from then on answers as defunct.
    Tree* tree = nullptr;
    View* view = nullptr;  // null for the announcement line, and once the view has left
    // The element as last synced. It is what update compares against, and the names handed to ATK
    // point into it.
    AccessibilityElement shown;
    bool isAnnouncement = false;
    // False only for a new announcement line, until its first text is in place.
    bool showing = true;
};

// GObject allocates instances as plain memory and runs no C++ constructors, so the C++ members
// live behind a pointer that init creates and finalize deletes. The parent must stay the first
// member for GObject's casts to work.
struct LumettoElement {
    AtkObject parent;
    ElementData* data;
};
struct LumettoElementClass {
    AtkObjectClass parent_class;
};

// Declared ahead because elementData and Tree need it before the macro further down defines it.
GType lumetto_element_get_type();

// Takes any pointer to the instance, so the component, action and value interfaces reach their
// data through it too.
ElementData& elementData(gpointer object) {
    return *G_TYPE_CHECK_INSTANCE_CAST(object, lumetto_element_get_type(), LumettoElement)->data;
}

AtkRole atkRole(AccessibilityRole role) {
    switch (role) {
        case AccessibilityRole::group:
            return ATK_ROLE_PANEL;
        case AccessibilityRole::button:
            return ATK_ROLE_PUSH_BUTTON;
        case AccessibilityRole::popUpButton:
            return ATK_ROLE_COMBO_BOX;
        case AccessibilityRole::checkBox:
            return ATK_ROLE_CHECK_BOX;
        case AccessibilityRole::radioGroup:
            return ATK_ROLE_GROUPING;
        case AccessibilityRole::staticText:
            return ATK_ROLE_LABEL;
        case AccessibilityRole::textField:
            return ATK_ROLE_ENTRY;
        case AccessibilityRole::row:
            return ATK_ROLE_LIST_ITEM;
    }
    return ATK_ROLE_PANEL;
}

// Decides both whether an element offers "press" and whether it counts as focusable.
bool isPressable(const AccessibilityElement& element) {
    return element.role != AccessibilityRole::group && element.role != AccessibilityRole::staticText;
}

// Literals outlive the vectors that actionsOf returns, which lets doAction keep a name for later.
constexpr std::array<const char*, 3> actionNames{"press", "increment", "decrement"};

// The actions an element offers, in the order the action interface numbers them.
std::vector<const char*> actionsOf(const ElementData& data) {
    // The numbering depends on the element: an adjustable button has press 0, increment 1 and
    // decrement 2, but an adjustable group has increment 0 and decrement 1.
    std::vector<const char*> actions;
    if (data.isAnnouncement) return actions;
    if (isPressable(data.shown)) actions.push_back(actionNames[0]);
    if (data.shown.adjustable) {
        actions.push_back(actionNames[1]);
        actions.push_back(actionNames[2]);
    }
    return actions;
}

// The states a screen reader asks about, with whether the element holds each.
std::vector<std::pair<AtkStateType, bool>> statesOf(const ElementData& data, bool windowShown) {
    const AccessibilityElement& e = data.shown;
    const bool showing = data.showing && windowShown;
    // Within each of the two branches the states and their order are fixed, which update relies on
    // when it compares two lists by position.
    if (data.isAnnouncement) return {{ATK_STATE_VISIBLE, data.showing}, {ATK_STATE_SHOWING, showing}};
    return {
        {ATK_STATE_ENABLED, e.enabled},
        {ATK_STATE_SENSITIVE, e.enabled},
        {ATK_STATE_VISIBLE, true},
        {ATK_STATE_SHOWING, showing},
        {ATK_STATE_FOCUSABLE, isPressable(e)},
        {ATK_STATE_FOCUSED, e.focused},
        {ATK_STATE_SELECTABLE, e.selected},
        {ATK_STATE_SELECTED, e.selected},
        {ATK_STATE_CHECKABLE, e.checked.has_value()},
        {ATK_STATE_CHECKED, e.checked.value_or(false)},
        {ATK_STATE_EDITABLE, e.role == AccessibilityRole::textField},
    };
}

// Owns one reference to each child. The children stand in the order of the last sync's views, with
// the announcement line, once there is one, after them all.
class Tree {
public:
    Tree(ViewHost& host, AtkObject* accessible, GtkWidget* widget)
        : host_(host), accessible_(accessible), widget_(widget) {
        // What was on screen before a screen reader came is not news.
        for (View* view : accessibilityElements(host_.rootView()))
            lastAnnouncements_[view] = view->accessibilityAnnouncement();
        sync();
    }
    ~Tree() {
        // The waiting callbacks hold a bare pointer to this tree, so they must be gone before it
        // is.
        if (idle_ != 0) g_source_remove(idle_);
        if (paintTimer_ != 0) g_source_remove(paintTimer_);
        for (AtkObject* child : children_) release(child);
        if (announcement_) release(announcement_);
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    int count() const { return static_cast<int>(children_.size()) + (announcement_ ? 1 : 0); }
    // With three views and an announcement line the count is 4 and index 3 is the line. The
    // reference stays with the tree; windowChild adds one for its caller.
    AtkObject* child(int index) const {
        if (index < 0 || index >= count()) return nullptr;
        return index < static_cast<int>(children_.size()) ? children_[static_cast<std::size_t>(index)] : announcement_;
    }
    int indexOf(const AtkObject* object) const {
        auto it = std::find(children_.begin(), children_.end(), object);
        if (it != children_.end()) return static_cast<int>(it - children_.begin());
        return object == announcement_ ? static_cast<int>(children_.size()) : -1;
    }
    bool windowShown() const { return gtk_widget_get_mapped(widget_); }

    void scheduleSync() {
        // Requests made before the idle callback runs share a single sync.
        if (idle_ != 0) return;
        idle_ = g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            +[](gpointer self) {
                auto* tree = static_cast<Tree*>(self);
                // Reset before the sync, so a request made during it queues another, and so the
                // destructor never removes a source that has already ended.
                tree->idle_ = 0;
                guarded("accessibility", [&] { tree->sync(); });
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    }

    // A game repaints every frame, and what it shows a screen reader (a counting score) needs no frame rate:
    // after a paint the tree catches up within a quarter of a second, after input or focus at once.
    void scheduleSyncAfterPaint() {
        // A waiting idle callback comes sooner than the timer would. A running timer is not
        // restarted, or steady painting would put the sync off for good: paints at 0, 16 and 32 ms
        // share the one that fires at about 250.
        if (idle_ != 0 || paintTimer_ != 0) return;
        paintTimer_ = g_timeout_add_full(
            G_PRIORITY_DEFAULT_IDLE, 250,
            +[](gpointer self) {
                auto* tree = static_cast<Tree*>(self);
                tree->paintTimer_ = 0;
                guarded("accessibility", [&] { tree->sync(); });
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    }

    // Brings the children up to the views: elements that left are removed, new ones added, and every change of
    // a kept one's texts and states is signalled.
    void sync() {
        // This sync does the work the timer was waiting to do. When the timer itself called, its
        // id is already 0.
        if (paintTimer_ != 0) {
            g_source_remove(paintTimer_);
            paintTimer_ = 0;
        }
        std::vector<View*> views = accessibilityElements(host_.rootView());
        const bool key = host_.isKeyWindow();
        const bool shown = windowShown();
        // Runs backwards, so that erasing shifts no child still to be visited and each index
        // signalled is the child's place in the list at that moment.
        for (int i = static_cast<int>(children_.size()) - 1; i >= 0; --i) {
            AtkObject* child = children_[static_cast<std::size_t>(i)];
            // Null after forget, which makes the child drop out here.
            View* view = elementData(child).view;
            if (view && std::find(views.begin(), views.end(), view) != views.end()) continue;
            // Erased before the signal, so a listener that asks for the children no longer finds
            // it. The reference is kept until release, after both signals.
            children_.erase(children_.begin() + i);
            g_signal_emit_by_name(accessible_, "children-changed::remove", i, child);
            atk_object_notify_state_change(child, ATK_STATE_DEFUNCT, TRUE);
            release(child);
        }
        std::vector<AtkObject*> next;
        next.reserve(views.size());
        std::vector<std::size_t> added;
        for (View* view : views) {
            // Dereferenced unchecked: this relies on accessibilityElements listing only views that
            // have an element.
            AccessibilityElement element = *view->accessibilityElement();
            // A view can keep its focus while another window has the keyboard; it is reported as
            // focused only in the key window.
            element.focused = element.focused && key;
            // Matched by view, not by position, so a view keeps its ATK object when others come or
            // go around it.
            auto it = std::find_if(children_.begin(), children_.end(),
                                   [&](AtkObject* child) { return elementData(child).view == view; });
            if (it == children_.end()) {
                next.push_back(make(view, element));
                added.push_back(next.size() - 1);
            } else {
                next.push_back(*it);
                update(*it, element, shown);
            }
        }
        // Put in place before the additions are signalled, so a listener that asks the window for
        // the new index finds the child there.
        children_ = std::move(next);
        for (std::size_t index : added) {
            AtkObject* child = children_[index];
            g_signal_emit_by_name(accessible_, "children-changed::add", static_cast<gint>(index), child);
            // update runs only for kept children, so a new one that arrives focused has its focus
            // signalled here.
            if (elementData(child).shown.focused) atk_object_notify_state_change(child, ATK_STATE_FOCUSED, TRUE);
        }
        for (View* view : views) {
            std::string text = view->accessibilityAnnouncement();
            // A view seen for the first time starts with an empty text, so one that arrives with
            // something to say is announced. An emptied text is remembered too, though not
            // announced: "Saved", then "", then "Saved" again is read out twice.
            std::string& last = lastAnnouncements_[view];
            if (text == last) continue;
            last = text;
            announce(text);
        }
        // The line is not in children_ and so never passes through update; its share of the
        // window's coming and going is signalled here.
        if (announcement_ && shown != lastShown_) atk_object_notify_state_change(announcement_, ATK_STATE_SHOWING, shown);
        // Set last, because update needs the previous value for each of the kept children.
        lastShown_ = shown;
    }

    // A live region of its own: a notification whose text changes and shows again for every announcement.
    void announce(const std::string& text) {
        if (text.empty()) return;
        if (!announcement_) {
            announcement_ = make(nullptr, AccessibilityElement{});
            auto& d = elementData(announcement_);
            d.isAnnouncement = true;
            // Added hidden and shown below, once it carries its text.
            d.showing = false;
            atk_object_set_role(announcement_, ATK_ROLE_NOTIFICATION);
            // Its place is right after the views' elements, whose new list sync has already put in
            // place.
            g_signal_emit_by_name(accessible_, "children-changed::add", static_cast<gint>(children_.size()),
                                  announcement_);
        }
        auto& d = elementData(announcement_);
        d.shown.label = text;
        d.showing = true;
        // The line stays showing after its first text, so later announcements make themselves
        // known through this change of name.
        g_object_notify(G_OBJECT(announcement_), "accessible-name");
        atk_object_notify_state_change(announcement_, ATK_STATE_SHOWING, TRUE);
    }

    // Must be called while the leaving views still exist, since it asks them about their ancestry.
    // The pointers are dropped at once; the children themselves go at the sync scheduled below.
    void forget(const View* leaving) {
        for (AtkObject* child : children_) {
            auto& d = elementData(child);
            if (d.view && d.view->isDescendantOf(leaving)) d.view = nullptr;
        }
        // The keys are bare pointers: a later view at the same address would otherwise inherit the
        // old one's text.
        std::erase_if(lastAnnouncements_, [&](const auto& entry) { return entry.first->isDescendantOf(leaving); });
        scheduleSync();
    }

    // A screen reader's action, run from the main loop: the element's view, if it is still there, carries it out.
    void perform(AtkObject* child, std::string_view action) {
        View* view = elementData(child).view;
        // Asked again here because the view may have left between the request and this turn of the
        // main loop.
        if (!view || std::find(children_.begin(), children_.end(), child) == children_.end()) return;
        if (action == "press")
            view->accessibilityPress();
        else if (action == "increment")
            view->accessibilityIncrement();
        else if (action == "decrement")
            view->accessibilityDecrement();
        scheduleSync();
    }

    // The element's rectangle in the window's toolkit coordinates (top-left origin, y down).
    GdkRectangle windowRect(const ElementData& d) const {
        if (!d.view) return GdkRectangle{0, 0, 0, 0};
        const Rect r = d.view->convertToWindow(d.view->bounds());
        const double height = gtk_widget_get_allocated_height(widget_);
        // Views count y upwards, so the top edge is the height less maxY. Edges are rounded
        // outwards: in a window 600 high, y from 100.5 to 140.2 gives a top of 459 and a bottom of
        // 500, so a height of 41.
        const int x = static_cast<int>(std::floor(r.minX())), y = static_cast<int>(std::floor(height - r.maxY()));
        return GdkRectangle{x, y, static_cast<int>(std::ceil(r.maxX())) - x,
                            static_cast<int>(std::ceil(height - r.minY())) - y};
    }
    std::pair<int, int> windowOrigin() const {
        int x = 0, y = 0;
        // A widget that is not yet realized has no GdkWindow, and the origin stays 0, 0.
        if (GdkWindow* window = gtk_widget_get_window(widget_)) gdk_window_get_origin(window, &x, &y);
        return {x, y};
    }

private:
    AtkObject* make(View* view, const AccessibilityElement& element) {
        auto* child = static_cast<AtkObject*>(g_object_new(lumetto_element_get_type(), nullptr));
        auto& d = elementData(child);
        d.tree = this;
        d.view = view;
        d.shown = element;
        atk_object_set_parent(child, accessible_);
        // Written directly, not through atk_object_set_role, which would signal a change on an
        // object nobody has seen yet.
        child->role = atkRole(element.role);
        return child;
    }

    // Children a screen reader still holds answer as defunct from here on.
    static void release(AtkObject* child) {
        // Cleared before the reference is given up, which may be the last one and free the data.
        elementData(child).tree = nullptr;
        elementData(child).view = nullptr;
        g_object_unref(child);
    }

    // Signals what changed since the last sync, the window's being on screen included.
    void update(AtkObject* child, const AccessibilityElement& element, bool shown) {
        auto& d = elementData(child);
        if (d.shown == element && shown == lastShown_) return;
        // Must be taken before the exchange below overwrites the old element, and with the old
        // window state.
        const auto before = statesOf(d, lastShown_);
        // Stored before any signal, so a listener that reads the element back gets the new texts.
        const AccessibilityElement old = std::exchange(d.shown, element);
        if (old.role != element.role) atk_object_set_role(child, atkRole(element.role));
        if (old.label != element.label) g_object_notify(G_OBJECT(child), "accessible-name");
        if (old.help != element.help) g_object_notify(G_OBJECT(child), "accessible-description");
        if (old.value != element.value) g_object_notify(G_OBJECT(child), "accessible-value");
        // Both lists come from the same branch of statesOf, so equal positions mean the same
        // state. If checked goes from absent to true, both checkable and checked are signalled.
        const auto after = statesOf(d, shown);
        for (std::size_t i = 0; i < after.size(); ++i)
            if (before[i].second != after[i].second)
                atk_object_notify_state_change(child, after[i].first, after[i].second);
    }

    ViewHost& host_;
    AtkObject* accessible_;
    GtkWidget* widget_;
    std::vector<AtkObject*> children_;
    // Kept apart from children_: it has no view, so sync would remove it as one that left.
    AtkObject* announcement_ = nullptr;
    std::map<const View*, std::string> lastAnnouncements_;
    // GLib source ids, 0 while nothing is waiting.
    guint idle_ = 0;
    guint paintTimer_ = 0;
    // Whether the window was mapped at the last sync.
    bool lastShown_ = false;
};

// ---- the element type ------------------------------------------------------------------------------------

const gchar* elementName(AtkObject* object) { return elementData(object).shown.label.c_str(); }
// Like the name, this points into the element's own copy and holds only until that text is
// replaced.
const gchar* elementDescription(AtkObject* object) { return elementData(object).shown.help.c_str(); }

gint elementIndex(AtkObject* object) {
    const auto& d = elementData(object);
    // A released element has no place any more; -1 says so.
    return d.tree ? d.tree->indexOf(object) : -1;
}

AtkStateSet* elementStates(AtkObject* object) {
    AtkStateSet* set = atk_state_set_new();
    const auto& d = elementData(object);
    // After release, defunct is the only state reported, whatever the last copy says.
    if (!d.tree) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    // Asks for the window's state now, so the answer is right even when the next sync is still to
    // come.
    for (auto [state, holds] : statesOf(d, d.tree->windowShown()))
        if (holds) atk_state_set_add_state(set, state);
    return set;
}

AtkAttributeSet* elementAttributes(AtkObject* object) {
    if (!elementData(object).isAnnouncement) return nullptr;
    AtkAttributeSet* set = nullptr;
    // The attributes of a polite live region, which screen readers read out when its text changes.
    for (auto [name, value] : {std::pair{"live", "polite"}, std::pair{"container-live", "polite"},
                               std::pair{"atomic", "true"}, std::pair{"container-atomic", "true"}}) {
        // The caller frees the set with ATK's own function, which uses g_free, so GLib has to
        // allocate both the attribute and its strings.
        auto* attribute = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
        attribute->name = g_strdup(name);
        attribute->value = g_strdup(value);
        set = g_slist_append(set, attribute);
    }
    return set;
}

void elementExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType type) {
    const auto& d = elementData(component);
    GdkRectangle r{0, 0, 0, 0};
    if (d.tree) {
        r = d.tree->windowRect(d);
        // Any other coordinate type gets window coordinates. An element at 20, 30 in a window
        // whose origin is 100, 200 is at 120, 230 on the screen.
        if (type == ATK_XY_SCREEN) {
            auto [ox, oy] = d.tree->windowOrigin();
            r.x += ox;
            r.y += oy;
        }
    }
    // Each output may be null. A released element reports an empty rectangle.
    if (x) *x = r.x;
    if (y) *y = r.y;
    if (width) *width = r.width;
    if (height) *height = r.height;
}

void initComponent(AtkComponentIface* iface) { iface->get_extents = elementExtents; }

gint actionCount(AtkAction* action) { return static_cast<gint>(actionsOf(elementData(action)).size()); }

const gchar* actionName(AtkAction* action, gint index) {
    const auto actions = actionsOf(elementData(action));
    if (index < 0 || index >= static_cast<gint>(actions.size())) return nullptr;
    return actions[static_cast<std::size_t>(index)];
}

// The bridge calls in while it answers a bus request: the view acts once that call has returned.
gboolean doAction(AtkAction* action, gint index) {
    // Resolved to a name now, because the numbering may have changed by the time the job runs.
    const gchar* name = actionName(action, index);
    if (!name || !elementData(action).tree) return FALSE;
    struct Pending {
        AtkObject* element;
        const char* action;
    };
    // The added reference keeps the element alive until the job has run, even if the tree releases
    // it first.
    auto* pending = new Pending{ATK_OBJECT(g_object_ref(action)), name};
    g_idle_add(
        +[](gpointer p) {
            auto* job = static_cast<Pending*>(p);
            auto& d = elementData(job->element);
            // The tree is looked up again: release has cleared it if the element went in the
            // meantime.
            if (d.tree) guarded("accessibility action", [&] { d.tree->perform(job->element, job->action); });
            g_object_unref(job->element);
            delete job;
            return G_SOURCE_REMOVE;
        },
        pending);
    // Says that the action was accepted, not that it has been carried out.
    return TRUE;
}

void initAction(AtkActionIface* iface) {
    iface->get_n_actions = actionCount;
    iface->get_name = actionName;
    iface->do_action = doAction;
}

// The element's value is a text ("Favorite", the chosen category); its number means nothing.
void valueAndText(AtkValue* value, gdouble* number, gchar** text) {
    if (number) *number = 0;
    // The caller owns the copy and frees it.
    if (text) *text = g_strdup(elementData(value).shown.value.c_str());
}

void initValue(AtkValueIface* iface) { iface->get_value_and_text = valueAndText; }

// Defines the type function declared above and the parent class pointer, and expects the two init
// functions below under exactly these names.
G_DEFINE_TYPE_WITH_CODE(LumettoElement, lumetto_element, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, initComponent)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, initAction)
                                G_IMPLEMENT_INTERFACE(ATK_TYPE_VALUE, initValue))

void lumetto_element_init(LumettoElement* element) { element->data = new ElementData(); }

void lumettoElementFinalize(GObject* object) {
    // Runs with the last reference, which can be long after the tree released the element if a
    // screen reader held on to it.
    delete G_TYPE_CHECK_INSTANCE_CAST(object, lumetto_element_get_type(), LumettoElement)->data;
    G_OBJECT_CLASS(lumetto_element_parent_class)->finalize(object);
}

void lumetto_element_class_init(LumettoElementClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = lumettoElementFinalize;
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_name = elementName;
    atk->get_description = elementDescription;
    atk->get_index_in_parent = elementIndex;
    atk->ref_state_set = elementStates;
    atk->get_attributes = elementAttributes;
}

// ---- the window and its accessible -----------------------------------------------------------------------

struct LumettoWindowAccessible {
    GtkWindowAccessible parent;
    // Null until initialize has found a host, and again after detach; the window then reports no
    // children.
    Tree* tree;
};
struct LumettoWindowAccessibleClass {
    GtkWindowAccessibleClass parent_class;
};

GType lumetto_window_accessible_get_type();
G_DEFINE_TYPE(LumettoWindowAccessible, lumetto_window_accessible, GTK_TYPE_WINDOW_ACCESSIBLE)

LumettoWindowAccessible* windowAccessible(gpointer object) {
    return G_TYPE_CHECK_INSTANCE_CAST(object, lumetto_window_accessible_get_type(), LumettoWindowAccessible);
}

void lumetto_window_accessible_init(LumettoWindowAccessible* accessible) { accessible->tree = nullptr; }

// The bridge asked for the window's accessible: only now does the tree come into being.
void windowAccessibleInitialize(AtkObject* object, gpointer widget) {
    // GTK's part comes first, since it ties the accessible to its widget.
    ATK_OBJECT_CLASS(lumetto_window_accessible_parent_class)->initialize(object, widget);
    auto* host = static_cast<ViewHost*>(g_object_get_data(G_OBJECT(widget), hostKey));
    // A window with no host, such as a detached one, keeps an accessible without children.
    if (!host) return;
    // The constructor already runs the first sync.
    auto* tree = new Tree(*host, object, GTK_WIDGET(widget));
    windowAccessible(object)->tree = tree;
    // The second way to the tree, for callers that hold only the window.
    g_object_set_qdata(G_OBJECT(widget), treeQuark(), tree);
}

gint windowChildCount(AtkObject* object) {
    Tree* tree = windowAccessible(object)->tree;
    // GTK's own child widgets are not counted, as this replaces the inherited answer without
    // calling it.
    return tree ? tree->count() : 0;
}

AtkObject* windowChild(AtkObject* object, gint index) {
    Tree* tree = windowAccessible(object)->tree;
    AtkObject* child = tree ? tree->child(index) : nullptr;
    // ref_child must return a reference that the caller owns, while the tree only lends its
    // pointer.
    return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

void windowAccessibleFinalize(GObject* object) {
    // After detach the pointer is already null, so the tree is not deleted twice.
    if (Tree* tree = std::exchange(windowAccessible(object)->tree, nullptr)) {
        // The widget may be gone before its accessible, and then there is no data left to clear.
        if (GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object)))
            g_object_set_qdata(G_OBJECT(widget), treeQuark(), nullptr);
        delete tree;
    }
    G_OBJECT_CLASS(lumetto_window_accessible_parent_class)->finalize(object);
}

void lumetto_window_accessible_class_init(LumettoWindowAccessibleClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = windowAccessibleFinalize;
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->initialize = windowAccessibleInitialize;
    atk->get_n_children = windowChildCount;
    atk->ref_child = windowChild;
}

// A plain GtkWindow in all but one thing: its class names the accessible type above.
struct LumettoWindow {
    GtkWindow parent;
};
struct LumettoWindowClass {
    GtkWindowClass parent_class;
};

GType lumetto_window_get_type();
G_DEFINE_TYPE(LumettoWindow, lumetto_window, GTK_TYPE_WINDOW)

void lumetto_window_init(LumettoWindow*) {}

void lumetto_window_class_init(LumettoWindowClass* klass) {
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), lumetto_window_accessible_get_type());
}

// Looked up at every paint: by its quark, not its name.
Tree* treeOf(GtkWidget* window) { return static_cast<Tree*>(g_object_get_qdata(G_OBJECT(window), treeQuark())); }

}  // namespace

GtkWidget* newWindow(ViewHost& host) {
    GtkWidget* window = GTK_WIDGET(g_object_new(lumetto_window_get_type(), "type", GTK_WINDOW_TOPLEVEL, nullptr));
    // Set before the window is handed out, because initialize reads it only once. The host is
    // borrowed, so detach must come before the host goes.
    g_object_set_data(G_OBJECT(window), hostKey, &host);
    return window;
}

void scheduleSync(GtkWidget* window) {
    if (Tree* tree = treeOf(window)) tree->scheduleSync();
}

void scheduleSyncAfterPaint(GtkWidget* window) {
    if (Tree* tree = treeOf(window)) tree->scheduleSyncAfterPaint();
}

void viewLeaving(GtkWidget* window, const View* view) {
    // To be called before the view is destroyed, as forget still asks it questions.
    if (Tree* tree = treeOf(window)) tree->forget(view);
}

void detach(GtkWidget* window) {
    // Cleared first, so that an accessible made from now on finds no host and builds no tree.
    g_object_set_data(G_OBJECT(window), hostKey, nullptr);
    Tree* tree = treeOf(window);
    if (!tree) return;
    g_object_set_qdata(G_OBJECT(window), treeQuark(), nullptr);
    // The accessible can outlive this call; left in place, its pointer would lead later questions
    // and the finalizer to a deleted tree.
    if (AtkObject* accessible = gtk_widget_get_accessible(window)) windowAccessible(accessible)->tree = nullptr;
    delete tree;
}

}  // namespace lumetto::accessibility
