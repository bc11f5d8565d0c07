// A bare browser view on the helper's CPU rendering path (Skia on the CPU, WebKit's hardware
// acceleration off), showing one local page in a window of its own: what the editor's moving
// parts cost when nothing else is on the page. Used by editorcost --floor.
//
//   floorview <page file> <width> <height>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc < 4)
        return 2;
    ::setenv ("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 1);
    gdk_set_allowed_backends ("x11");
    gtk_init (&argc, &argv);

    GtkWidget* window = gtk_window_new (GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size (GTK_WINDOW (window), std::atoi (argv[2]), std::atoi (argv[3]));
    g_signal_connect (window, "destroy", G_CALLBACK (gtk_main_quit), nullptr);

    auto* view = WEBKIT_WEB_VIEW (webkit_web_view_new());
    webkit_settings_set_hardware_acceleration_policy (webkit_web_view_get_settings (view),
                                                      WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add (GTK_CONTAINER (window), GTK_WIDGET (view));

    gchar* uri = g_filename_to_uri (argv[1], nullptr, nullptr);
    if (uri == nullptr)
        return 2;
    webkit_web_view_load_uri (view, uri);
    g_free (uri);

    gtk_widget_show_all (window);
    gtk_main();
    return 0;
}
