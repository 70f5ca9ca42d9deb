#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form/Form.h"

using namespace mx::form;

namespace {
struct Fixture : ::testing::Test {
    Form form{"F", "Test", {0, 0, 1000, 1000}};
    std::vector<std::string> events;
};
}  // namespace

TEST_F(Fixture, TextBoxChangeRunsOnlyWhenTheTextChanges) {
    Control& box = form.add(Kind::TextBox, "Box", {}, "0");
    box.onChange = [&] { events.push_back("change:" + box.text()); };
    box.setText("0");
    box.setText("12");
    box.userSetText("12");
    EXPECT_EQ(events, (std::vector<std::string>{"change:12"}));
}

TEST_F(Fixture, ProgramChangesOfCheckBoxesAndListsRunTheirClickHandling) {
    Control& check = form.add(Kind::CheckBox, "Check", {});
    Control& list = form.add(Kind::ComboBox, "List", {});
    check.onClick = [&] { events.push_back(check.checked() ? "ticked" : "cleared"); };
    list.onClick = [&] { events.push_back("list:" + list.text()); };
    check.setChecked(true);
    check.setChecked(true);
    check.userClick();
    list.addItem("a");
    list.addItem("b");
    list.setSelected(1);
    list.setSelected(1);
    list.setSelected(7);  // no such item: nothing happens
    EXPECT_EQ(events, (std::vector<std::string>{"ticked", "cleared", "list:b"}));
    EXPECT_EQ(list.previousSelected(), -1);
}

TEST_F(Fixture, FocusRunsLostThenGotAndALostHandlerMayTakeItBack) {
    Control& first = form.add(Kind::TextBox, "First", {});
    Control& second = form.add(Kind::TextBox, "Second", {});
    first.onGotFocus = [&] { events.push_back("got first"); };
    second.onGotFocus = [&] { events.push_back("got second"); };
    first.onLostFocus = [&] {
        events.push_back("lost first");
        first.setFocus();
    };
    first.setFocus();
    second.setFocus();
    EXPECT_EQ(form.focused(), &first);
    EXPECT_EQ(events.front(), "got first");
    EXPECT_EQ(events.at(1), "lost first");
}

TEST_F(Fixture, ArraysAreFoundByNameAndIndex) {
    form.add(Kind::TextBox, "Value", {}, "right", 0);
    form.add(Kind::TextBox, "Value", {}, "left", 1);
    EXPECT_EQ(form("Value", 1).text(), "left");
    EXPECT_EQ(form.find("Value"), nullptr);
    EXPECT_THROW(form("Value", 2), std::out_of_range);
}

TEST_F(Fixture, BusyPointerPutsThePreviousOneBack) {
    {
        BusyPointer busy(form);
        EXPECT_TRUE(form.busy());
        { BusyPointer nested(form); }
        EXPECT_TRUE(form.busy());
    }
    EXPECT_FALSE(form.busy());
}
