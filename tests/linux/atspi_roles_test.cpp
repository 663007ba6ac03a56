// The table between AT-SPI roles, states and actions and the accessibility names the logic reads.
#include "platform/linux/atspi_roles.h"

#include <atspi/atspi-constants.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace kemu::platform::linuxdesk {
namespace {

StateSet with(std::initializer_list<uint32_t> states) {
  StateSet set = 0;
  for (uint32_t s : states) set |= StateSet{1} << s;
  return set;
}

TEST(AtspiRoles, MapsTheRolesTheLogicLooksFor) {
  struct Case {
    uint32_t role;
    StateSet states;
    const char* ax;
    const char* subrole;
  } cases[] = {
      {ATSPI_ROLE_FRAME, 0, "AXWindow", "AXStandardWindow"},
      {ATSPI_ROLE_DIALOG, 0, "AXWindow", "AXDialog"},
      {ATSPI_ROLE_PUSH_BUTTON, 0, "AXButton", ""},
      {ATSPI_ROLE_TOGGLE_BUTTON, 0, "AXButton", ""},
      {ATSPI_ROLE_CHECK_BOX, 0, "AXCheckBox", ""},
      {ATSPI_ROLE_RADIO_BUTTON, 0, "AXRadioButton", ""},
      {ATSPI_ROLE_LABEL, 0, "AXStaticText", ""},
      {ATSPI_ROLE_TEXT, with({ATSPI_STATE_SINGLE_LINE}), "AXTextField", ""},
      {ATSPI_ROLE_TEXT, with({ATSPI_STATE_MULTI_LINE}), "AXTextArea", ""},
      // A text object that says neither is taken as an area: a field always says so.
      {ATSPI_ROLE_TEXT, 0, "AXTextArea", ""},
      {ATSPI_ROLE_PASSWORD_TEXT, 0, "AXTextField", "AXSecureTextField"},
      {ATSPI_ROLE_PANEL, 0, "AXGroup", ""},
      {ATSPI_ROLE_FILLER, 0, "AXGroup", ""},
      {ATSPI_ROLE_MENU_BAR, 0, "AXMenuBar", ""},
      {ATSPI_ROLE_COMBO_BOX, 0, "AXComboBox", ""},
      {ATSPI_ROLE_APPLICATION, 0, "AXApplication", ""},
      // The rest keep their AT-SPI name in camel case.
      {ATSPI_ROLE_PAGE_TAB, 0, "AXPageTab", ""},
      {ATSPI_ROLE_TABLE_COLUMN_HEADER, 0, "AXTableColumnHeader", ""},
      {ATSPI_ROLE_LAST_DEFINED + 5, 0, "AXUnknown", ""},
  };
  for (const Case& c : cases) {
    AxRole mapped = axRole(c.role, c.states);
    EXPECT_EQ(mapped.role, c.ax) << c.role;
    EXPECT_EQ(mapped.subrole, c.subrole) << c.role;
  }
}

TEST(AtspiRoles, StatesSpanBothWords) {
  const uint32_t words[] = {1u << ATSPI_STATE_FOCUSED, 1u << (ATSPI_STATE_CHECKABLE - 32)};
  StateSet set = stateSetOf(words);
  EXPECT_TRUE(hasState(set, ATSPI_STATE_FOCUSED));
  EXPECT_TRUE(hasState(set, ATSPI_STATE_CHECKABLE));
  EXPECT_FALSE(hasState(set, ATSPI_STATE_CHECKED));
  EXPECT_FALSE(hasState(set, 200));
}

TEST(AtspiRoles, ActionsNameThePressOnlyOnce) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> shown;
  } cases[] = {
      {{"click"}, {"AXPress"}},
      {{"press"}, {"AXPress"}},
      {{"activate"}, {"AXPress"}},
      {{"toggle"}, {"AXPress"}},
      {{"jump"}, {"AXPress"}},
      // Only the first press-like action is the press; the others keep their names.
      {{"activate", "click", "expand or contract"}, {"AXPress", "click", "expand or contract"}},
      {{"showmenu", "popup"}, {"AXShowMenu", "popup"}},
      {{"custom"}, {"custom"}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(axActions(c.names), c.shown);
}

TEST(AtspiRoles, ActionIndexFindsTheApplicationsOwnAction) {
  const std::vector<std::string> names = {"showmenu", "activate", "click"};
  EXPECT_EQ(actionIndex(names, "AXPress"), 1u);
  EXPECT_EQ(actionIndex(names, "AXShowMenu"), 0u);
  EXPECT_EQ(actionIndex(names, "click"), 2u);
  // The mapped-away names are reached only through their accessibility names.
  EXPECT_EQ(actionIndex(names, "activate"), std::nullopt);
  EXPECT_EQ(actionIndex(names, "AXRaise"), std::nullopt);
}

TEST(AtspiRoles, AttributeNamesFollowRoleAndInterfaces) {
  auto has = [](const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  auto label = attributeNames(ATSPI_ROLE_LABEL, iface::kText | iface::kComponent);
  EXPECT_TRUE(has(label, "AXValue"));
  EXPECT_TRUE(has(label, "AXPosition"));
  EXPECT_FALSE(has(label, "AXCloseButton"));
  // A label without the text interface has no value to read.
  EXPECT_FALSE(has(attributeNames(ATSPI_ROLE_LABEL, iface::kComponent), "AXValue"));
  // A toggle's value is its checked state, whatever its interfaces.
  EXPECT_TRUE(has(attributeNames(ATSPI_ROLE_CHECK_BOX, 0), "AXValue"));
  EXPECT_FALSE(has(attributeNames(ATSPI_ROLE_PANEL, 0), "AXPosition"));
  auto frame = attributeNames(ATSPI_ROLE_FRAME, iface::kComponent);
  for (const char* name : {"AXSubrole", "AXMain", "AXMinimized", "AXCloseButton"}) {
    EXPECT_TRUE(has(frame, name)) << name;
  }
  auto app = attributeNames(ATSPI_ROLE_APPLICATION, iface::kApplication);
  EXPECT_TRUE(has(app, "AXWindows"));
  EXPECT_TRUE(has(app, "AXFrontmost"));
  EXPECT_FALSE(has(app, "AXPosition"));
}

}  // namespace
}  // namespace kemu::platform::linuxdesk
