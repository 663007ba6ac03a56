/* A small GTK 3 application for the X11 tests: a window of one flat colour that reports on its
 * standard output what reaches it (clicks, double clicks, wheel turns, focus, the text of its
 * entry), optionally with a second window and an override-redirect popup.
 *
 *   kemu_x11_client [--name N] [--class C] [--title T] [--pos X,Y] [--size WxH]
 *                   [--color RRGGBB] [--entry] [--second WxH] [--popup X,Y,W,H]
 *                   [--paint-delay MS]
 *
 * Lines: "ready <xid> [<second xid>] [<popup xid>]" once every window has been drawn, then
 * "press <button>", "double <button>", "scroll up|down", "focus in|out", "text <entry text>". */
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static double red = 0.2, green = 0.6, blue = 0.3;
static int paintDelayMs = 0;
static int pending = 0;
static GtkWidget* windows[3];
static int windowCount = 0;

static void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  putchar('\n');
  fflush(stdout);
}

static void announce(void) {
  char line[128] = "ready";
  for (int i = 0; i < windowCount; ++i) {
    size_t used = strlen(line);
    snprintf(line + used, sizeof line - used, " %lu",
             (unsigned long)gdk_x11_window_get_xid(gtk_widget_get_window(windows[i])));
  }
  say("%s", line);
}

static gboolean drawn(GtkWidget* widget, cairo_t* cr, gpointer data) {
  (void)widget;
  gboolean* first = data;
  /* A slow application: every repaint after the first comes late. */
  if (!*first && paintDelayMs > 0) g_usleep((gulong)paintDelayMs * 1000);
  cairo_set_source_rgb(cr, red, green, blue);
  cairo_paint(cr);
  if (*first) {
    *first = FALSE;
    if (--pending == 0) announce();
  }
  return FALSE;
}

static gboolean pressed(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  (void)widget, (void)data;
  if (event->type == GDK_BUTTON_PRESS) say("press %u", event->button);
  if (event->type == GDK_2BUTTON_PRESS) say("double %u", event->button);
  return FALSE;
}

static gboolean scrolled(GtkWidget* widget, GdkEventScroll* event, gpointer data) {
  (void)widget, (void)data;
  if (event->direction == GDK_SCROLL_UP) say("scroll up");
  if (event->direction == GDK_SCROLL_DOWN) say("scroll down");
  return FALSE;
}

static gboolean focused(GtkWidget* widget, GdkEventFocus* event, gpointer data) {
  (void)widget, (void)data;
  say(event->in ? "focus in" : "focus out");
  return FALSE;
}

static void changed(GtkEditable* entry, gpointer data) {
  (void)data;
  say("text %s", gtk_entry_get_text(GTK_ENTRY(entry)));
}

/* A flat coloured area that takes clicks and wheel turns. */
static GtkWidget* area(void) {
  GtkWidget* drawing = gtk_drawing_area_new();
  gtk_widget_add_events(drawing, GDK_BUTTON_PRESS_MASK | GDK_SCROLL_MASK);
  gboolean* first = g_new(gboolean, 1);
  *first = TRUE;
  ++pending;
  g_signal_connect(drawing, "draw", G_CALLBACK(drawn), first);
  g_signal_connect(drawing, "button-press-event", G_CALLBACK(pressed), NULL);
  g_signal_connect(drawing, "scroll-event", G_CALLBACK(scrolled), NULL);
  return drawing;
}

static GtkWidget* window(GtkWindowType type, const char* title, int w, int h) {
  GtkWidget* win = gtk_window_new(type);
  gtk_window_set_title(GTK_WINDOW(win), title);
  gtk_window_set_default_size(GTK_WINDOW(win), w, h);
  if (type == GTK_WINDOW_POPUP) gtk_widget_set_size_request(win, w, h);
  windows[windowCount++] = win;
  return win;
}

int main(int argc, char** argv) {
  const char* name = "kemu-x11-client";
  const char* wmClass = NULL;
  const char* title = "x11 client";
  int x = -1, y = -1, w = 400, h = 300, sw = 0, sh = 0, px = 0, py = 0, pw = 0, ph = 0;
  gboolean entry = FALSE;
  for (int i = 1; i < argc; ++i) {
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    if (strcmp(argv[i], "--name") == 0)
      name = value, ++i;
    else if (strcmp(argv[i], "--class") == 0)
      wmClass = value, ++i;
    else if (strcmp(argv[i], "--title") == 0)
      title = value, ++i;
    else if (strcmp(argv[i], "--pos") == 0)
      sscanf(value, "%d,%d", &x, &y), ++i;
    else if (strcmp(argv[i], "--size") == 0)
      sscanf(value, "%dx%d", &w, &h), ++i;
    else if (strcmp(argv[i], "--second") == 0)
      sscanf(value, "%dx%d", &sw, &sh), ++i;
    else if (strcmp(argv[i], "--popup") == 0)
      sscanf(value, "%d,%d,%d,%d", &px, &py, &pw, &ph), ++i;
    else if (strcmp(argv[i], "--paint-delay") == 0)
      paintDelayMs = atoi(value), ++i;
    else if (strcmp(argv[i], "--entry") == 0)
      entry = TRUE;
    else if (strcmp(argv[i], "--color") == 0) {
      unsigned rgb = (unsigned)strtoul(value, NULL, 16);
      red = ((rgb >> 16) & 0xff) / 255.0, green = ((rgb >> 8) & 0xff) / 255.0,
      blue = (rgb & 0xff) / 255.0;
      ++i;
    }
  }
  g_set_prgname(name);
  if (wmClass != NULL) gdk_set_program_class(wmClass);
  gtk_init(&argc, &argv);

  GtkWidget* main = window(GTK_WINDOW_TOPLEVEL, title, w, h);
  g_signal_connect(main, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_signal_connect(main, "focus-in-event", G_CALLBACK(focused), NULL);
  g_signal_connect(main, "focus-out-event", G_CALLBACK(focused), NULL);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(main), box);
  if (entry) {
    GtkWidget* field = gtk_entry_new();
    g_signal_connect(field, "changed", G_CALLBACK(changed), NULL);
    gtk_box_pack_start(GTK_BOX(box), field, FALSE, FALSE, 0);
    gtk_widget_grab_focus(field);
  }
  gtk_box_pack_start(GTK_BOX(box), area(), TRUE, TRUE, 0);
  if (x >= 0 && y >= 0) gtk_window_move(GTK_WINDOW(main), x, y);
  gtk_widget_show_all(main);

  if (sw > 0 && sh > 0) {
    GtkWidget* second = window(GTK_WINDOW_TOPLEVEL, "second", sw, sh);
    gtk_window_set_transient_for(GTK_WINDOW(second), GTK_WINDOW(main));
    gtk_container_add(GTK_CONTAINER(second), area());
    gtk_widget_show_all(second);
  }
  if (pw > 0 && ph > 0) {
    GtkWidget* popup = window(GTK_WINDOW_POPUP, "popup", pw, ph);
    gtk_container_add(GTK_CONTAINER(popup), area());
    gtk_window_move(GTK_WINDOW(popup), px, py);
    gtk_widget_show_all(popup);
  }
  gtk_main();
  return 0;
}
