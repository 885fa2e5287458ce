// The screen reader's side of a window: the toolkit window's accessible lists the accessibility elements of the
// window's views as its children, and the desktop's bridge carries them to the accessibility bus. The tree is
// built only when the bridge asks for the window's accessible; with no bridge every call here does nothing.
#pragma once

typedef struct _GtkWidget GtkWidget;

namespace lumetto {

class View;
class ViewHost;

namespace accessibility {

// A top-level toolkit window whose accessible shows `host`'s views.
GtkWidget* newWindow(ViewHost& host);
// Something may have changed (an event, an action): the tree catches up once the main loop is idle.
void scheduleSync(GtkWidget* window);
// A paint may have changed texts: the tree catches up within a quarter of a second.
void scheduleSyncAfterPaint(GtkWidget* window);
// A view and its subviews leave the window: no element may reach them any more.
void viewLeaving(GtkWidget* window, const View* view);
// The window's views are going away: the tree is taken down and the accessible goes empty.
void detach(GtkWidget* window);

}  // namespace accessibility
}  // namespace lumetto
