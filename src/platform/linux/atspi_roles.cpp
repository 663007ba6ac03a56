// The role and action tables between AT-SPI and the accessibility names the logic reads.
#include "platform/linux/atspi_roles.h"

#include <atspi/atspi.h>

#include <cctype>

namespace kemu::platform::linuxdesk {
namespace {

struct RoleEntry {
  uint32_t role;
  const char* ax;
  const char* subrole;
};

// The roles the logic looks for by name; the rest become "AX" and their name in camel case.
constexpr RoleEntry kRoles[] = {
    {ATSPI_ROLE_FRAME, "AXWindow", "AXStandardWindow"},
    {ATSPI_ROLE_DIALOG, "AXWindow", "AXDialog"},
    {ATSPI_ROLE_ALERT, "AXWindow", "AXDialog"},
    {ATSPI_ROLE_FILE_CHOOSER, "AXWindow", "AXDialog"},
    {ATSPI_ROLE_WINDOW, "AXWindow", ""},
    {ATSPI_ROLE_PUSH_BUTTON, "AXButton", ""},
    {ATSPI_ROLE_TOGGLE_BUTTON, "AXButton", ""},
    {ATSPI_ROLE_PUSH_BUTTON_MENU, "AXMenuButton", ""},
    {ATSPI_ROLE_CHECK_BOX, "AXCheckBox", ""},
    {ATSPI_ROLE_RADIO_BUTTON, "AXRadioButton", ""},
    {ATSPI_ROLE_LABEL, "AXStaticText", ""},
    {ATSPI_ROLE_STATIC, "AXStaticText", ""},
    {ATSPI_ROLE_ENTRY, "AXTextField", ""},
    {ATSPI_ROLE_PASSWORD_TEXT, "AXTextField", "AXSecureTextField"},
    {ATSPI_ROLE_PANEL, "AXGroup", ""},
    {ATSPI_ROLE_FILLER, "AXGroup", ""},
    {ATSPI_ROLE_MENU_BAR, "AXMenuBar", ""},
    {ATSPI_ROLE_MENU, "AXMenu", ""},
    {ATSPI_ROLE_POPUP_MENU, "AXMenu", ""},
    {ATSPI_ROLE_MENU_ITEM, "AXMenuItem", ""},
    {ATSPI_ROLE_CHECK_MENU_ITEM, "AXMenuItem", ""},
    {ATSPI_ROLE_RADIO_MENU_ITEM, "AXMenuItem", ""},
    {ATSPI_ROLE_COMBO_BOX, "AXComboBox", ""},
    {ATSPI_ROLE_APPLICATION, "AXApplication", ""},
    {ATSPI_ROLE_SLIDER, "AXSlider", ""},
    {ATSPI_ROLE_PROGRESS_BAR, "AXProgressIndicator", ""},
    {ATSPI_ROLE_LEVEL_BAR, "AXLevelIndicator", ""},
    {ATSPI_ROLE_SCROLL_BAR, "AXScrollBar", ""},
    {ATSPI_ROLE_SCROLL_PANE, "AXScrollArea", ""},
    {ATSPI_ROLE_SPIN_BUTTON, "AXIncrementor", ""},
    {ATSPI_ROLE_IMAGE, "AXImage", ""},
    {ATSPI_ROLE_ICON, "AXImage", ""},
    {ATSPI_ROLE_LINK, "AXLink", ""},
    {ATSPI_ROLE_TOOL_BAR, "AXToolbar", ""},
    {ATSPI_ROLE_PAGE_TAB_LIST, "AXTabGroup", ""},
    {ATSPI_ROLE_TABLE_CELL, "AXCell", ""},
    {ATSPI_ROLE_TABLE_ROW, "AXRow", ""},
    {ATSPI_ROLE_LIST, "AXList", ""},
    {ATSPI_ROLE_LIST_BOX, "AXList", ""},
};

const RoleEntry* entryOf(uint32_t role) {
  for (const RoleEntry& entry : kRoles) {
    if (entry.role == role) return &entry;
  }
  return nullptr;
}

std::string camelCase(uint32_t role) {
  std::string out = "AX";
  gchar* name =
      role < ATSPI_ROLE_LAST_DEFINED ? atspi_role_get_name(static_cast<AtspiRole>(role)) : nullptr;
  if (name == nullptr) return out + "Unknown";
  bool upper = true;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c == ' ' || *c == '-' || *c == '_') {
      upper = true;
      continue;
    }
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
    upper = false;
  }
  g_free(name);
  return out;
}

bool pressLike(std::string_view name) {
  return name == "click" || name == "press" || name == "activate" || name == "toggle" ||
         name == "jump";
}

bool menuLike(std::string_view name) {
  return name == "showmenu" || name == "popup" || name == "menu";
}

}  // namespace

bool hasState(StateSet states, uint32_t state) {
  return state < 64 && (states >> state & 1) != 0;
}

StateSet stateSetOf(std::span<const uint32_t> words) {
  StateSet out = 0;
  if (!words.empty()) out |= words[0];
  if (words.size() > 1) out |= static_cast<StateSet>(words[1]) << 32;
  return out;
}

uint32_t interfaceBit(std::string_view name) {
  if (name == "org.a11y.atspi.Action") return iface::kAction;
  if (name == "org.a11y.atspi.Component") return iface::kComponent;
  if (name == "org.a11y.atspi.Text") return iface::kText;
  if (name == "org.a11y.atspi.EditableText") return iface::kEditableText;
  if (name == "org.a11y.atspi.Value") return iface::kValue;
  if (name == "org.a11y.atspi.Application") return iface::kApplication;
  return 0;
}

AxRole axRole(uint32_t role, StateSet states) {
  if (role == ATSPI_ROLE_TEXT) {
    bool single =
        hasState(states, ATSPI_STATE_SINGLE_LINE) && !hasState(states, ATSPI_STATE_MULTI_LINE);
    return {single ? "AXTextField" : "AXTextArea", ""};
  }
  if (const RoleEntry* entry = entryOf(role)) return {entry->ax, entry->subrole};
  return {camelCase(role), ""};
}

bool isWindowRole(uint32_t role) {
  const RoleEntry* entry = entryOf(role);
  return entry != nullptr && std::string_view(entry->ax) == "AXWindow";
}

bool roleNeedsStates(uint32_t role) {
  return role == ATSPI_ROLE_TEXT;
}

ValueSource valueSource(uint32_t role) {
  switch (role) {
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_HEADING:
    case ATSPI_ROLE_CAPTION:
    case ATSPI_ROLE_TERMINAL:
    case ATSPI_ROLE_DOCUMENT_TEXT:
      return ValueSource::kText;
    case ATSPI_ROLE_SLIDER:
    case ATSPI_ROLE_PROGRESS_BAR:
    case ATSPI_ROLE_LEVEL_BAR:
    case ATSPI_ROLE_SCROLL_BAR:
    case ATSPI_ROLE_SPIN_BUTTON:
    case ATSPI_ROLE_DIAL:
      return ValueSource::kNumber;
    case ATSPI_ROLE_CHECK_BOX:
    case ATSPI_ROLE_RADIO_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
      return ValueSource::kChecked;
    default:
      return ValueSource::kNone;
  }
}

std::vector<std::string> axActions(std::span<const std::string> names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  bool pressed = false, menu = false;
  for (const std::string& name : names) {
    if (!pressed && pressLike(name)) {
      out.push_back("AXPress");
      pressed = true;
    } else if (!menu && menuLike(name)) {
      out.push_back("AXShowMenu");
      menu = true;
    } else {
      out.push_back(name);
    }
  }
  return out;
}

std::optional<size_t> actionIndex(std::span<const std::string> names, std::string_view action) {
  std::vector<std::string> shown = axActions(names);
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == action) return i;
  }
  return std::nullopt;
}

std::vector<std::string> attributeNames(uint32_t role, uint32_t interfaces) {
  if (role == ATSPI_ROLE_APPLICATION || (interfaces & iface::kApplication) != 0) {
    return {"AXRole", "AXTitle", "AXChildren", "AXWindows", "AXFrontmost"};
  }
  std::vector<std::string> out{"AXRole"};
  if (!axRole(role, 0).subrole.empty()) out.push_back("AXSubrole");
  for (const char* name : {"AXTitle", "AXDescription", "AXIdentifier", "AXParent", "AXChildren",
                           "AXEnabled", "AXFocused"}) {
    out.push_back(name);
  }
  ValueSource source = valueSource(role);
  if ((source == ValueSource::kText && (interfaces & iface::kText) != 0) ||
      (source == ValueSource::kNumber && (interfaces & iface::kValue) != 0) ||
      source == ValueSource::kChecked) {
    out.push_back("AXValue");
  }
  if ((interfaces & iface::kComponent) != 0) {
    out.push_back("AXPosition");
    out.push_back("AXSize");
  }
  if (isWindowRole(role)) {
    out.push_back("AXMain");
    out.push_back("AXMinimized");
    out.push_back("AXCloseButton");
  }
  return out;
}

}  // namespace kemu::platform::linuxdesk
