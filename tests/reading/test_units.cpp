#include <gtest/gtest.h>

#include <string>

#include "screen/Fields.h"
#include "screen/Summary.h"
#include "screen/Units.h"
#include "tests/reading/ReadingFixture.h"

using namespace mx;
using mx::form::colors::kError;
using mx::form::colors::kWhite;

namespace {

const char* const kBas = "ValeurEtalonnageBas";
const char* const kHaut = "ValeurEtalonnageHaut";
const char* const kReel = "ValeurEtalonnageHautReel";

struct UnitsTest : test::ReadingFixture {
    Units units{screen};
    Summary summary{screen};
    Fields fields{screen};
    int modeClicks = 0;

    UnitsTest() {
        screen.units = &units;
        screen.summary = &summary;
        screen.fields = &fields;
        units.onRangeShown = [this] { summary.Donne_Resume(false); };
        form("ModeCalibration").onClick = [this] { ++modeClicks; };
        units.Donne_ListeUnites();
        units.Donne_ListeCalibration();
    }
    void selectUnit(int unit) { form("ListeUnites").setSelected(unit); }
    std::string text(const char* name, int index) { return form(name, index).text(); }
    std::string message() { return form("Message").text(); }
};

}  // namespace

TEST_F(UnitsTest, ListsHoldTheFivePairsAndTheTwoTranslatedModes) {
    EXPECT_EQ(form("ListeUnites").items(),
              (std::vector<std::string>{"GPM-L/s", "PSI-bar", "PSI-mhd", "Feet-Meter", "%-%"}));
    EXPECT_EQ(form("ListeUnites").selected(), -1);  // the window selects "PSI-bar" afterwards
    EXPECT_EQ(form("ModeCalibration").items(),
              (std::vector<std::string>{"Static Calibration", "Dynamic Calibration"}));
    EXPECT_EQ(form("ModeCalibration").selected(), 0);
    EXPECT_EQ(modeClicks, 1);

    store.TraduitMessage("Français", "Static Calibration", "");  // the key as its text
    form("ListeLangues").setSelected(1);
    units.Donne_ListeCalibration();
    EXPECT_EQ(modeClicks, 2);  // emptied and selected again
}

TEST_F(UnitsTest, SelectingAUnitShowsItsNamesAndZeroesTheRangeInItsFormats) {
    form(kReel, 1).setText("12");
    const std::pair<int, std::vector<std::string>> cases[] = {
        {1, {"PSI", "bar", "0.0", "0.00"}}, {0, {"GPM", "L/s", "0", "0.0"}},
        {2, {"PSI", "mhd", "0.0", "0.0"}},  {3, {"Feet", "Meter", "0.0", "0.00"}},
        {4, {"%", "%", "000.0", "000.0"}},
    };
    for (const auto& [unit, expected] : cases) {
        SCOPED_TRACE(unit);
        selectUnit(unit);
        EXPECT_EQ(form("LabelUnitePoint", 1).text(), expected[0]);
        EXPECT_EQ(form("LabelUnitePoint", 0).text(), expected[1]);
        EXPECT_EQ(text(kHaut, 1), expected[2]);
        EXPECT_EQ(text(kBas, 1), expected[2]);
        EXPECT_EQ(text(kHaut, 0), expected[3]);
        EXPECT_EQ(text(kBas, 0), expected[3]);
        EXPECT_EQ(text(kReel, 1), "12");
        EXPECT_NE(
            form("LeResume").text().find("Selected Units-->" + form("ListeUnites").items()[unit]),
            std::string::npos);
    }
}

TEST_F(UnitsTest, TypingInOneColumnConvertsIntoTheOtherAndClampsAt32767) {
    struct Case {
        int unit;
        const char* boxes;
        int column;
        const char* typed;
        const char* typedAfter;
        const char* other;
    };
    const Case cases[] = {
        {1, kHaut, 1, "100", "100", "6.89"},
        {1, kHaut, 0, "1", "1", "14.5"},
        {0, kBas, 0, "1", "1", "16"},
        {4, kHaut, 1, "7", "7", "007.0"},
        {2, kBas, 1, "-14.2156862", "-14.2156862", "-10.0"},  // no lower bound
        {3, kHaut, 1, "40000", "32767", "9989.94"},
        {1, kHaut, 0, "40000", "2259.21", "32767"},
        {1, kHaut, 0, "3000", "2259.21", "32767"},  // only the conversion is too large
        {3, kBas, 0, "50000", "9989.94", "32767"},
        {1, kBas, 1, "99999", "32767", "2259.21"},
        {1, kReel, 1, "0", "0", "0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.boxes) + "(" + std::to_string(c.column) + ") = " + c.typed);
        selectUnit(c.unit == 0 ? 1 : 0);
        selectUnit(c.unit);
        if (c.boxes == kBas) {
            form(kHaut, 0).setText("32767");  // so that no order check stops the conversion
            form(kHaut, 1).setText("32767");
        }
        type(c.boxes, c.column, c.typed);
        EXPECT_EQ(text(c.boxes, c.column), c.typedAfter);
        EXPECT_EQ(text(c.boxes, 1 - c.column), c.other);
        EXPECT_EQ(form(c.boxes, c.column).backColor(), kWhite);
        EXPECT_EQ(message(), "");
    }
}

TEST_F(UnitsTest, NumbersFollowTheLocaleSeparator) {
    fakes.locale.separator = ',';
    selectUnit(0);
    selectUnit(1);
    EXPECT_EQ(text(kHaut, 0), "0,00");
    type(kHaut, 1, "100,5");
    EXPECT_EQ(text(kHaut, 0), "6,93");
    type(kHaut, 0, "1.5");  // a keypad point is read as the separator too
    EXPECT_EQ(text(kHaut, 1), "21,8");
}

TEST_F(UnitsTest, LettersAreReplacedInA20mABoxAndMarkedInA4mABox) {
    selectUnit(1);
    type(kHaut, 1, "abc");
    EXPECT_EQ(text(kHaut, 1), "0");
    EXPECT_EQ(text(kHaut, 0), "0.00");
    EXPECT_EQ(message(), "");

    type(kBas, 1, "12");
    EXPECT_EQ(text(kBas, 0), "0.83");
    type(kBas, 1, "1x");
    EXPECT_EQ(text(kBas, 1), "1x");
    EXPECT_EQ(form(kBas, 1).backColor(), kError);
    EXPECT_EQ(message(), "La saisie n'est pas numérique");
    EXPECT_EQ(text(kBas, 0), "0.83");  // the other column keeps its value

    type(kReel, 0, "?");
    EXPECT_EQ(text(kReel, 0), "0");
}

TEST_F(UnitsTest, LowAndHighValuesAreCheckedAgainstEachOther) {
    selectUnit(1);
    type(kHaut, 1, "100");
    type(kBas, 1, "100");  // equal values are accepted
    EXPECT_EQ(form(kBas, 1).backColor(), kWhite);
    EXPECT_EQ(message(), "");

    type(kBas, 1, "150");
    EXPECT_EQ(form(kBas, 1).backColor(), kError);
    EXPECT_EQ(message(), "Min > Max");

    type(kHaut, 1, "120");
    EXPECT_EQ(form(kHaut, 1).backColor(), kError);
    EXPECT_EQ(message(), "Max < Min");
    EXPECT_EQ(text(kHaut, 0), "6.89");  // not converted while out of order

    type(kHaut, 1, "200");
    EXPECT_EQ(form(kHaut, 1).backColor(), kWhite);
    EXPECT_EQ(form(kBas, 1).backColor(), kWhite);  // the earlier "Min > Max" mark is cleared
    EXPECT_EQ(message(), "");
    EXPECT_EQ(text(kHaut, 0), "13.79");
    EXPECT_EQ(text(kReel, 1), "200");  // the attainable high point follows
    EXPECT_EQ(text(kReel, 0), "13.79");

    type(kReel, 1, "250");
    EXPECT_EQ(form(kReel, 1).backColor(), kError);
    EXPECT_EQ(message(), "Max < Min");
    EXPECT_EQ(text(kReel, 0), "13.79");
    type(kReel, 1, "150");
    EXPECT_EQ(text(kReel, 0), "10.34");
}

TEST_F(UnitsTest, TheColumnWithoutTheFocusNeitherConvertsNorChecks) {
    selectUnit(1);
    type(kHaut, 1, "100");
    const std::string summaryBefore = form("LeResume").text();
    form(kHaut, 0).setText("x");
    form(kBas, 0).setText("500");
    EXPECT_EQ(text(kHaut, 1), "100");
    EXPECT_EQ(text(kBas, 1), "0.0");
    EXPECT_EQ(form(kBas, 0).backColor(), kWhite);
    EXPECT_EQ(message(), "");
    EXPECT_EQ(units.IndexFocus, 1);
    form(kReel, 0).setFocus();
    EXPECT_EQ(units.IndexFocus, 0);
    EXPECT_EQ(form("LeResume").text(), summaryBefore);
}

TEST_F(UnitsTest, ValideSaisieRefusesWithBothBoundsBetweenTheirBlanks) {
    form::Control& box = form("BandeMorte");
    const std::pair<const char*, bool> cases[] = {
        {"80", true}, {"455", true}, {"200.5", true}, {"79.9", false}, {"455.5", false},
    };
    for (const auto& [typed, accepted] : cases) {
        SCOPED_TRACE(typed);
        box.setText(typed);
        EXPECT_EQ(units.ValideSaisie(box, 80, 455), accepted);
        const std::string expected =
            accepted ? "" : "La saisie doit être comprise entre  80  et  455";
        EXPECT_EQ(message(), expected);
        EXPECT_EQ(box.toolTip(), expected);
        EXPECT_EQ(box.backColor(), accepted ? kWhite : kError);
    }
}

TEST_F(UnitsTest, ValideSaisieExplainsATextThatIsNotANumberAndLeavesTheFocusWhereItIs) {
    fakes.locale.separator = ',';
    form::Control& elsewhere = form("ValeurRepos");
    elsewhere.setFocus();
    form::Control& box = form("ValeurAction");
    box.setText("12a");
    EXPECT_FALSE(units.ValideSaisie(box, 0, 3600));
    EXPECT_EQ(message(), "La saisie n'est pas numérique");
    EXPECT_EQ(box.toolTip(), "La saisie n'est pas numérique");
    // What the user types next goes where he put the focus.
    EXPECT_EQ(form.focused(), &elsewhere);

    elsewhere.setText("0,05");
    EXPECT_FALSE(units.ValideSaisie(elsewhere, 0.1, 3600));
    EXPECT_EQ(message(), "La saisie doit être comprise entre  0,1  et  3600");
    EXPECT_EQ(elsewhere.text(), "0,05");  // reported, not changed
}

TEST_F(UnitsTest, EncadrementPutsTheFrame100TwipsAroundItsControl) {
    form::Control& button = form.add(form::Kind::Button, "SetRange", {3000, 4000, 1500, 400});
    form::Control& frame = form.add(form::Kind::Shape, "ShapeSetRange", {0, 0, 10, 10});
    units.encadrement(button, frame);
    EXPECT_EQ(frame.rect().left, 2900);
    EXPECT_EQ(frame.rect().top, 3900);
    EXPECT_EQ(frame.rect().width, 1700);
    EXPECT_EQ(frame.rect().height, 600);
}
