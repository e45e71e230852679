/* A plain GtkEntry in a window of its own, to prove an input-method harness on the toolkit's
 * own widget before it is used on the program. Prints "text <UTF-8>" each time the entry's text
 * changes and "preedit <UTF-8>" each time its pre-edit does, one line each, flushed. */
#include <gtk/gtk.h>
#include <stdio.h>

static void OnChanged(GtkEditable* editable, gpointer data) {
  (void)data;
  printf("text %s\n", gtk_entry_get_text(GTK_ENTRY(editable)));
  fflush(stdout);
}

static void OnPreedit(GtkEntry* entry, gchar* preedit, gpointer data) {
  (void)entry;
  (void)data;
  printf("preedit %s\n", preedit);
  fflush(stdout);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argc > 1 ? argv[1] : "Plain entry");
  gtk_window_set_default_size(GTK_WINDOW(window), 381, 179);
  GtkWidget* entry = gtk_entry_new();
  gtk_widget_set_valign(entry, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_start(entry, 60);
  gtk_widget_set_margin_end(entry, 60);
  gtk_container_add(GTK_CONTAINER(window), entry);
  g_signal_connect(entry, "changed", G_CALLBACK(OnChanged), NULL);
  g_signal_connect(entry, "preedit-changed", G_CALLBACK(OnPreedit), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
