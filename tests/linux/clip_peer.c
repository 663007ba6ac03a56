/* A GTK 3 clipboard peer for the Linux tests: sets the clipboard as GTK applications do and
 * keeps serving it until another client takes it, or reads it with GTK's own reader.
 *
 *   clip_peer set-text TEXT | set-text-file FILE | set-uris PATH... | set-image FILE
 *   clip_peer set-data TARGET FILE [TARGET FILE]...   (the file's bytes, as they are)
 *   clip_peer get-text | get-targets | get-uris | get-data TARGET OUTFILE
 *
 * A setter prints "owned" once it owns the clipboard and exits when it loses it. A getter prints
 * what it read (get-data: the type and the length, the bytes go to OUTFILE) and exits 1 when the
 * clipboard held nothing of the kind. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

static GtkClipboard* clipboard(void) {
  return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
}

static char** uris;
static char* text;
static GdkPixbuf* image;
static char** dataFiles; /* one file per target, in the target table's order */

static void lost(GtkClipboard* board, gpointer owner) {
  (void)board;
  (void)owner;
  gtk_main_quit();
}

static void serve(GtkClipboard* board, GtkSelectionData* data, guint info, gpointer owner) {
  (void)board;
  (void)owner;
  if (text != NULL) {
    gtk_selection_data_set_text(data, text, -1);
  } else if (image != NULL) {
    gtk_selection_data_set_pixbuf(data, image);
  } else if (uris != NULL && info == 0) {
    gtk_selection_data_set_uris(data, uris);
  } else if (uris != NULL && info == 1) {
    /* GNOME's file managers: the operation, then one URI a line. */
    GString* out = g_string_new("copy");
    for (char** u = uris; *u != NULL; ++u) g_string_append_printf(out, "\n%s", *u);
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, (const guchar*)out->str,
                           (gint)out->len);
    g_string_free(out, TRUE);
  } else if (uris != NULL) {
    GString* out = g_string_new("");
    for (char** u = uris; *u != NULL; ++u) {
      char* path = g_filename_from_uri(*u, NULL, NULL);
      g_string_append_printf(out, "%s%s", out->len > 0 ? "\n" : "", path != NULL ? path : *u);
      g_free(path);
    }
    gtk_selection_data_set_text(data, out->str, -1);
    g_string_free(out, TRUE);
  } else if (dataFiles != NULL) {
    gchar* bytes = NULL;
    gsize length = 0;
    if (g_file_get_contents(dataFiles[info], &bytes, &length, NULL)) {
      gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, (const guchar*)bytes,
                             (gint)length);
      g_free(bytes);
    }
  }
}

static int own(GtkTargetList* list) {
  gint count = 0;
  GtkTargetEntry* table = gtk_target_table_new_from_list(list, &count);
  GObject* owner = g_object_new(G_TYPE_OBJECT, NULL);
  if (!gtk_clipboard_set_with_owner(clipboard(), table, (guint)count, serve, lost, owner)) {
    fprintf(stderr, "clip_peer: could not own the clipboard\n");
    return 1;
  }
  gtk_target_table_free(table, count);
  gdk_display_sync(gdk_display_get_default());
  printf("owned\n");
  fflush(stdout);
  gtk_main();
  return 0;
}

static int set(int argc, char** argv) {
  const char* what = argv[1];
  GtkTargetList* list = gtk_target_list_new(NULL, 0);
  if (strcmp(what, "set-text") == 0 && argc == 3) {
    text = argv[2];
    gtk_target_list_add_text_targets(list, 0);
  } else if (strcmp(what, "set-text-file") == 0 && argc == 3) {
    if (!g_file_get_contents(argv[2], &text, NULL, NULL)) return 2;
    gtk_target_list_add_text_targets(list, 0);
  } else if (strcmp(what, "set-image") == 0 && argc == 3) {
    image = gdk_pixbuf_new_from_file(argv[2], NULL);
    if (image == NULL) return 2;
    gtk_target_list_add_image_targets(list, 0, TRUE);
  } else if (strcmp(what, "set-uris") == 0 && argc >= 3) {
    uris = g_new0(char*, (gsize)argc - 1);
    for (int i = 2; i < argc; ++i) uris[i - 2] = g_filename_to_uri(argv[i], NULL, NULL);
    gtk_target_list_add(list, gdk_atom_intern_static_string("text/uri-list"), 0, 0);
    gtk_target_list_add(list, gdk_atom_intern_static_string("x-special/gnome-copied-files"), 0, 1);
    gtk_target_list_add(list, gdk_atom_intern_static_string("UTF8_STRING"), 0, 2);
  } else if (strcmp(what, "set-data") == 0 && argc >= 4 && argc % 2 == 0) {
    dataFiles = g_new0(char*, (gsize)argc / 2);
    for (int i = 2; i + 1 < argc; i += 2) {
      gtk_target_list_add(list, gdk_atom_intern(argv[i], FALSE), 0, (guint)(i - 2) / 2);
      dataFiles[(i - 2) / 2] = argv[i + 1];
    }
  } else {
    return 2;
  }
  return own(list);
}

static int get(int argc, char** argv) {
  const char* what = argv[1];
  if (strcmp(what, "get-text") == 0) {
    char* read = gtk_clipboard_wait_for_text(clipboard());
    if (read == NULL) return 1;
    fputs(read, stdout);
    return 0;
  }
  if (strcmp(what, "get-targets") == 0) {
    GdkAtom* targets = NULL;
    gint count = 0;
    if (!gtk_clipboard_wait_for_targets(clipboard(), &targets, &count)) return 1;
    for (gint i = 0; i < count; ++i) printf("%s\n", gdk_atom_name(targets[i]));
    return 0;
  }
  if (strcmp(what, "get-uris") == 0) {
    char** read = gtk_clipboard_wait_for_uris(clipboard());
    if (read == NULL) return 1;
    for (char** u = read; *u != NULL; ++u) {
      char* path = g_filename_from_uri(*u, NULL, NULL);
      printf("%s\n", path != NULL ? path : *u);
      g_free(path);
    }
    return 0;
  }
  if (strcmp(what, "get-data") == 0 && argc == 4) {
    GtkSelectionData* data =
        gtk_clipboard_wait_for_contents(clipboard(), gdk_atom_intern(argv[2], FALSE));
    if (data == NULL || gtk_selection_data_get_length(data) < 0) return 1;
    gint length = 0;
    const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
    if (!g_file_set_contents(argv[3], (const gchar*)bytes, length, NULL)) return 2;
    printf("%s %d\n", gdk_atom_name(gtk_selection_data_get_data_type(data)), length);
    return 0;
  }
  return 2;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  gtk_init(&argc, &argv);
  return strncmp(argv[1], "set-", 4) == 0 ? set(argc, argv) : get(argc, argv);
}
