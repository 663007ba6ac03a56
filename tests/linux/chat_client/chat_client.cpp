// A small GTK 3 stand-in for the chat application, for the tests that drive a real desktop. Its
// window shows a chat drawn by the simulated desktop's renderer, so that screenshots, item
// detection and text recognition see what they see in the simulation, and over the picture lie
// invisible but accessible widgets where the picture shows them: the chat list, the input field,
// the send button and a button on each voice bubble. It posts notifications with actions, answers
// the daemon's action signals, and plays a tone through the sound server when a voice bubble is
// clicked.
//
// Standard input takes one command a line: "notify SUMMARY<TAB>BODY", "quit". Standard output
// reports, one line each: "mapped" (the window is on the screen), "notified ID",
// "action ID KEY", "focused input", "closed ID REASON", "playing HZ", "played HZ", "sent TEXT".
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/chat_render.h"

namespace {

using Json = nlohmann::json;

constexpr int kWidth = 1000;
constexpr int kHeight = 700;
constexpr int kRowHeight = 64;
constexpr int kListTop = 60;
constexpr int kPlayRate = 48000;

const char* kDefaultChat = R"({
  "title": "Alice",
  "chats": [{"name": "Alice", "preview": "See you", "time": "10:24", "unread": 2},
            {"name": "Bob", "preview": "OK", "time": "09:10"}],
  "selected": 0,
  "messages": [
    {"side": "sys", "text": "10:20"},
    {"side": "in", "text": "Are you coming tonight?"},
    {"side": "out", "text": "Yes, at eight."},
    {"side": "in", "text": "[Voice] 1\"", "voice": 660}
  ]
})";

struct Client {
  Json chat;
  std::string truthPath;
  Json truth;
  cairo_surface_t* picture = nullptr;
  GtkWidget* window = nullptr;
  GtkWidget* area = nullptr;
  GtkWidget* layer = nullptr;  // GtkFixed over the picture
  GtkWidget* list = nullptr;
  GtkWidget* entry = nullptr;
  GtkWidget* send = nullptr;
  std::vector<GtkWidget*> voiceButtons;
  GDBusConnection* bus = nullptr;
  double voiceSeconds = 1.0;
  std::set<guint32> posted;  // the daemon's signals are broadcast: only these are ours
};

void say(const std::string& line) {
  std::cout << line << std::endl;
}

void playTone(double hz, double seconds) {
  pa_sample_spec format{PA_SAMPLE_FLOAT32LE, kPlayRate, 1};
  int error = 0;
  pa_simple* out = pa_simple_new(nullptr, "WeChat", PA_STREAM_PLAYBACK, nullptr, "voice message",
                                 &format, nullptr, nullptr, &error);
  if (!out) {
    say(std::string("play failed ") + pa_strerror(error));
    return;
  }
  auto count = static_cast<size_t>(seconds * kPlayRate);
  std::vector<float> samples(count);
  for (size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * i / kPlayRate));
  }
  pa_simple_write(out, samples.data(), samples.size() * sizeof(float), &error);
  pa_simple_drain(out, &error);
  pa_simple_free(out);
}

void onVoice(GtkButton* button, gpointer) {
  double hz = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "hz"));
  double seconds = *static_cast<double*>(g_object_get_data(G_OBJECT(button), "seconds"));
  say("playing " + std::to_string(static_cast<int>(hz)));
  // The sound comes from this process, as a real client's does.
  std::thread([hz, seconds] {
    playTone(hz, seconds);
    g_idle_add(
        [](gpointer data) -> gboolean {
          say("played " + std::to_string(GPOINTER_TO_INT(data)));
          return G_SOURCE_REMOVE;
        },
        GINT_TO_POINTER(static_cast<int>(hz)));
  }).detach();
}

void setName(GtkWidget* widget, const std::string& name) {
  atk_object_set_name(gtk_widget_get_accessible(widget), name.c_str());
}

// Invisible, so the renderer's picture is what a screenshot holds, yet there for input and for
// the accessibility tree.
void hide(GtkWidget* widget) {
  gtk_widget_set_opacity(widget, 0.0);
}

// Draws the chat again and lays the voice buttons on the bubbles where they now are.
void render(Client& c) {
  Json description = c.chat;
  description["draft"] = gtk_entry_get_text(GTK_ENTRY(c.entry));
  std::string error;
  auto drawn = kemu::platform::sim::renderChat(description, kWidth, kHeight, 1.0, error);
  if (!drawn) {
    say("render failed " + error);
    return;
  }
  c.truth = drawn->truth;
  if (!c.truthPath.empty()) std::ofstream(c.truthPath) << c.truth.dump() << "\n";
  if (c.picture) cairo_surface_destroy(c.picture);
  c.picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_surface_flush(c.picture);
  unsigned char* pixels = cairo_image_surface_get_data(c.picture);
  int stride = cairo_image_surface_get_stride(c.picture);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(pixels + y * stride);
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = &drawn->image.rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
      row[x] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
  }
  cairo_surface_mark_dirty(c.picture);
  gtk_widget_queue_draw(c.area);

  for (GtkWidget* button : c.voiceButtons) gtk_widget_destroy(button);
  c.voiceButtons.clear();
  for (const Json& bubble : c.truth["bubbles"]) {
    const Json& message = c.chat["messages"][bubble["index"].get<size_t>()];
    if (!message.contains("voice")) continue;
    GtkWidget* button = gtk_button_new_with_label("Voice message");
    setName(button, "Voice message");
    g_object_set_data(G_OBJECT(button), "hz", GINT_TO_POINTER(message["voice"].get<int>()));
    g_object_set_data(G_OBJECT(button), "seconds", &c.voiceSeconds);
    gtk_widget_set_size_request(button, bubble["w"].get<int>(), bubble["h"].get<int>());
    hide(button);
    g_signal_connect(button, "clicked", G_CALLBACK(onVoice), nullptr);
    gtk_fixed_put(GTK_FIXED(c.layer), button, bubble["x"].get<int>(), bubble["y"].get<int>());
    gtk_widget_show(button);
    c.voiceButtons.push_back(button);
  }
}

gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* c = static_cast<Client*>(data);
  if (!c->picture) return FALSE;
  cairo_set_source_surface(cr, c->picture, 0, 0);
  cairo_paint(cr);
  return FALSE;
}

void onSend(GtkWidget*, gpointer data) {
  auto* c = static_cast<Client*>(data);
  std::string text = gtk_entry_get_text(GTK_ENTRY(c->entry));
  if (text.empty()) return;
  c->chat["messages"].push_back({{"side", "out"}, {"text", text}});
  gtk_entry_set_text(GTK_ENTRY(c->entry), "");
  say("sent " + text);
  render(*c);
}

void onRowSelected(GtkListBox*, GtkListBoxRow* row, gpointer data) {
  auto* c = static_cast<Client*>(data);
  if (!row) return;
  int index = gtk_list_box_row_get_index(row);
  if (c->chat.value("selected", -1) == index) return;
  c->chat["selected"] = index;
  c->chat["title"] = c->chat["chats"][index].value("name", "");
  render(*c);
}

void onDaemonSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                    GVariant* parameters, gpointer data) {
  auto* c = static_cast<Client*>(data);
  std::string name = signal;
  if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const char* key = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &key);
    if (!c->posted.count(id)) return;
    say("action " + std::to_string(id) + " " + key);
    gtk_window_present(GTK_WINDOW(c->window));
    if (std::string(key) == "reply") {
      gtk_widget_grab_focus(c->entry);
      say("focused input");
    }
  } else if (name == "NotificationClosed" &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    guint32 id = 0, reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    if (!c->posted.erase(id)) return;
    say("closed " + std::to_string(id) + " " + std::to_string(reason));
  }
}

void notify(Client& c, const std::string& summary, const std::string& body) {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  for (const char* item : {"default", "Open", "reply", "Reply"}) {
    g_variant_builder_add(&actions, "s", item);
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("wechat"));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      c.bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.Notifications", "Notify",
      g_variant_new("(susssasa{sv}i)", "WeChat", 0u, "", summary.c_str(), body.c_str(), &actions,
                    &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  if (!reply) {
    say(std::string("notify failed ") + error->message);
    g_error_free(error);
    return;
  }
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  c.posted.insert(id);
  say("notified " + std::to_string(id));
}

gboolean onInput(GIOChannel* channel, GIOCondition condition, gpointer data) {
  auto* c = static_cast<Client*>(data);
  gchar* line = nullptr;
  gsize length = 0;
  if ((condition & G_IO_IN) &&
      g_io_channel_read_line(channel, &line, &length, nullptr, nullptr) == G_IO_STATUS_NORMAL) {
    std::string text(line, length);
    g_free(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.rfind("notify ", 0) == 0) {
      std::string rest = text.substr(7);
      size_t tab = rest.find('\t');
      notify(*c, rest.substr(0, tab), tab == std::string::npos ? "" : rest.substr(tab + 1));
    } else if (text == "quit") {
      gtk_main_quit();
    }
    return TRUE;
  }
  // End of input: whoever started the client has gone.
  gtk_main_quit();
  return FALSE;
}

gboolean onMapped(GtkWidget*, GdkEvent*, gpointer) {
  say("mapped");
  return FALSE;
}

GtkWidget* buildList(Client& c) {
  GtkWidget* list = gtk_list_box_new();
  setName(list, "Chats");
  for (const Json& chat : c.chat["chats"]) {
    GtkWidget* label = gtk_label_new(chat.value("name", "").c_str());
    GtkWidget* row = gtk_list_box_row_new();
    gtk_container_add(GTK_CONTAINER(row), label);
    gtk_widget_set_size_request(row, c.chat.value("list_width", 250), kRowHeight);
    gtk_container_add(GTK_CONTAINER(list), row);
  }
  int selected = c.chat.value("selected", -1);
  if (selected >= 0) {
    gtk_list_box_select_row(GTK_LIST_BOX(list),
                            gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), selected));
  }
  g_signal_connect(list, "row-selected", G_CALLBACK(onRowSelected), &c);
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  // The desktop-file id and WM_CLASS the chat-application lookup knows.
  g_set_prgname("wechat");
  g_set_application_name("WeChat");
  gtk_init(&argc, &argv);
  // After gtk_init, which sets the class from the program name.
  gdk_set_program_class("WeChat");

  Client c;
  std::string chatPath;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--chat") chatPath = argv[i + 1];
    if (option == "--truth") c.truthPath = argv[i + 1];
    if (option == "--voice-seconds") c.voiceSeconds = std::atof(argv[i + 1]);
  }
  try {
    if (chatPath.empty()) {
      c.chat = Json::parse(kDefaultChat);
    } else {
      c.chat = Json::parse(std::ifstream(chatPath));
    }
  } catch (const std::exception& e) {
    std::cerr << "chat_client: " << e.what() << "\n";
    return 2;
  }

  GError* error = nullptr;
  c.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!c.bus) {
    std::cerr << "chat_client: " << error->message << "\n";
    return 2;
  }
  g_dbus_connection_signal_subscribe(c.bus, "org.freedesktop.Notifications",
                                     "org.freedesktop.Notifications", nullptr,
                                     "/org/freedesktop/Notifications", nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, onDaemonSignal, &c, nullptr);

  c.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(c.window), "WeChat");
  gtk_window_set_resizable(GTK_WINDOW(c.window), FALSE);
  // At the left, clear of the notification banners at the top right.
  gtk_window_move(GTK_WINDOW(c.window), 0, 0);
  g_signal_connect(c.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* overlay = gtk_overlay_new();
  c.area = gtk_drawing_area_new();
  gtk_widget_set_size_request(c.area, kWidth, kHeight);
  g_signal_connect(c.area, "draw", G_CALLBACK(onDraw), &c);
  g_signal_connect(c.area, "map-event", G_CALLBACK(onMapped), nullptr);
  gtk_widget_add_events(c.area, GDK_STRUCTURE_MASK);
  gtk_container_add(GTK_CONTAINER(overlay), c.area);

  c.layer = gtk_fixed_new();
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), c.layer);
  const int nav = c.chat.value("nav_width", 60);
  const int listWidth = c.chat.value("list_width", 250);
  const int inputHeight = c.chat.value("input_height", 140);
  const int paneLeft = nav + listWidth + 1;

  c.list = buildList(c);
  hide(c.list);
  gtk_fixed_put(GTK_FIXED(c.layer), c.list, nav, kListTop);

  c.entry = gtk_entry_new();
  setName(c.entry, "Message input");
  gtk_widget_set_size_request(c.entry, kWidth - paneLeft - 120, 36);
  hide(c.entry);
  g_signal_connect_swapped(c.entry, "changed", G_CALLBACK(+[](Client* client) { render(*client); }),
                           &c);
  g_signal_connect(c.entry, "activate", G_CALLBACK(onSend), &c);
  gtk_fixed_put(GTK_FIXED(c.layer), c.entry, paneLeft + 10, kHeight - inputHeight + 10);

  c.send = gtk_button_new_with_label("Send");
  gtk_widget_set_size_request(c.send, 80, 32);
  hide(c.send);
  g_signal_connect(c.send, "clicked", G_CALLBACK(onSend), &c);
  gtk_fixed_put(GTK_FIXED(c.layer), c.send, kWidth - 100, kHeight - 48);

  gtk_container_add(GTK_CONTAINER(c.window), overlay);
  render(c);
  gtk_widget_show_all(c.window);

  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onInput, &c);
  gtk_main();
  g_io_channel_unref(input);
  if (c.picture) cairo_surface_destroy(c.picture);
  g_object_unref(c.bus);
  return 0;
}
