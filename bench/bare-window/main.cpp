// A bare GTK window and nothing else: the yardstick the program's resident memory at rest is measured against.
#include <gtk/gtk.h>

int main(int argc, char** argv) {
    // The program keeps GL out the same way; without it GTK maps a software renderer the program never uses.
    g_setenv("GDK_GL", "disable", TRUE);
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare window");
    gtk_window_set_default_size(GTK_WINDOW(window), 320, 200);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
