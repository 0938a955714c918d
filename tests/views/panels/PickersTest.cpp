// The transition and theme pickers: their rows, and what a click, a double
// click or a button posts.

#include "PanelsTestSupport.h"
#include "TestSupport.h"

#include "controls/AWAttachedWindow.h"
#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowThemeManager.h"
#include "views/ViewsConstants.h"
#include "views/panels/MyListViewCell.h"
#include "views/panels/PanelImages.h"
#include "views/panels/SlideThemeViewController.h"
#include "views/panels/TransitionImageView.h"
#include "views/panels/TransitionSelectViewController.h"
#include "views/timeline/TimeLineCellViewController.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace tessaly;
using namespace tessaly::views;
using tessaly::test::NotificationLog;

namespace {

// Posted when a transition row is double-clicked or set.
const QString kTransitionNote = QString::fromLatin1(kNotifyTransitionItemSelected);
const QString kThemeNote = QString::fromLatin1(kNotifyThemeItemSelected);
// Carries the index tag of the slide whose transition icon was clicked.
const QString kCellClickedNote = QString::fromLatin1(kNotifyTimelineCellClicked);

// The four keys every transition row carries. Tests compare whole maps, so an extra or missing key
// fails.
QVariantMap info(const char* name, const char* image, int index, const char* category) {
  return {{"name", name}, {"image_name", image}, {"index", index}, {"category", category}};
}

// The row is scrolled into view first because the lookup is of a visible cell; callers ASSERT on
// the result.
LVListViewCell* shownCell(LVListView* list, quint64 row) {
  list->scrollToRow(row);
  return list->visibleCellForRow(row);
}

void doubleClickRow(LVListView* list, quint64 row) {
  LVListViewCell* cell = shownCell(list, row);
  // An ASSERT in a void helper returns from the helper only; the test itself goes on.
  ASSERT_TRUE(cell) << "row " << row << " has no cell";
  QTest::mouseDClick(cell, Qt::LeftButton, Qt::NoModifier, cell->rect().center());
}

void clickRow(LVListView* list, quint64 row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  LVListViewCell* cell = shownCell(list, row);
  ASSERT_TRUE(cell) << "row " << row << " has no cell";
  QTest::mouseClick(cell, Qt::LeftButton, modifiers, cell->rect().center());
}

struct PickerFixture : ::testing::Test {
  std::shared_ptr<SlideshowProject> project = test::openBlankProject();
};

}  // namespace

// ---- Transition picker ------------------------------------------------------------------

TEST(TransitionRows, OfferedRowsInOrderWithoutTheSlices) {
  // 56 offered rows: 4 "3D", 2 "Blend", 49 "Mask", then "Random". index restarts at 0 in each
  // category, so mask n sits at row n+5 with index n-1 (mask 10 is row 15, index 9). The two
  // "Slices" entries are kept apart in arraySlicesBox.
  const auto lists = TransitionSelectViewController::createTransitionArray();
  ASSERT_EQ(lists.allTransition.size(), 56);
  const struct {
    int row;
    QVariantMap expected;
  } table[] = {
      {0, info("Door Open", "open_door.png", 0, "3D")},
      {1, info("Flip Over", "flip_over.png", 1, "3D")},
      {2, info("Exchange", "exchange_3d.png", 2, "3D")},
      {3, info("Move in/out", "move_3d.png", 3, "3D")},
      {4, info("Color Blend", "grayscale.png", 0, "Blend")},
      {5, info("Alpha Blend", "alpha_blend.png", 1, "Blend")},
      {6, info("mask 1", "icon48-01", 0, "Mask")},
      {15, info("mask 10", "icon48-10", 9, "Mask")},
      {54, info("mask 49", "icon48-49", 48, "Mask")},
      {55, info("Random", "dice", 0, "Random")},
  };
  for (const auto& row : table) {
    EXPECT_EQ(lists.allTransition.at(row.row).toMap(), row.expected) << "row " << row.row;
  }
  for (const QVariant& row : lists.allTransition) {
    EXPECT_NE(row.toMap().value("category").toString(), "Slices");
  }
  EXPECT_EQ(lists.arraySlicesBox,
            (QVariantList{info("Slices wipe", "slices.png", 0, "Slices"), info("Boxes in/out", "box1.png", 1, "Slices")}));
}

TEST_F(PickerFixture, EveryIconNameHasItsPictureInTheBundle) {
  const auto lists = TransitionSelectViewController::createTransitionArray();
  QStringList names;
  // The names cover every transition, both slices, every theme icon and the two play-button
  // images.
  for (const QVariant& row : lists.allTransition + lists.arraySlicesBox) {
    names << row.toMap().value("image_name").toString();
  }
  for (const QVariantMap& theme : project->themeManger()->themeArray()) names << theme.value("ThemeIcon").toString();
  names << "playback_play_icon&32.png" << "playback_pause_icon&32.png";
  for (const QString& name : names) {
    const QString path = panelImagePath(name);
    EXPECT_FALSE(path.isEmpty()) << name.toStdString();
    EXPECT_FALSE(QPixmap(path).isNull()) << name.toStdString();
  }
  // An unknown name has no path, but panelImageNamed still returns a non-null image.
  EXPECT_TRUE(panelImagePath("no_such_icon").isEmpty());
  EXPECT_FALSE(panelImageNamed("no_such_icon").isNull()) << "a drawn stand-in";
}

TEST_F(PickerFixture, DoubleClickedRowIsPostedWithItsInformation) {
  TransitionSelectViewController picker;
  picker.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker, tessaly::test::hangGuardMs()));
  EXPECT_EQ(picker.listView()->numberOfRows(), 56u);
  EXPECT_EQ(picker.listView()->cellSpacing(), 2.0);

  NotificationLog log({kTransitionNote});
  // Each double-click posts its row's own map, with no userInfo.
  doubleClickRow(picker.listView(), 55);
  doubleClickRow(picker.listView(), 6);
  const auto notes = log.named(kTransitionNote);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].object.toMap(), info("Random", "dice", 0, "Random"));
  EXPECT_EQ(notes[1].object.toMap(), info("mask 1", "icon48-01", 0, "Mask"));
  EXPECT_TRUE(notes[0].userInfo.isEmpty());

  // The cell shows the row's name and an icon (the mask's own picture).
  auto* cell = dynamic_cast<MyListViewCell*>(picker.listView()->visibleCellForRow(6));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->titleLabel()->text(), "mask 1");
  EXPECT_FALSE(cell->iconView()->pixmap().isNull());
}

TEST_F(PickerFixture, SetButtonPostsOnlyASingleSelectedRow) {
  TransitionSelectViewController picker;
  picker.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker, tessaly::test::hangGuardMs()));
  NotificationLog log({kTransitionNote});

  // Nothing is posted here: first nothing is selected, then two rows are selected (Ctrl adds row 2
  // to row 1).
  picker.setButton()->click();  // nothing selected
  clickRow(picker.listView(), 1);
  clickRow(picker.listView(), 2, Qt::ControlModifier);
  ASSERT_EQ(picker.listView()->selectedRows().size(), 2u);
  picker.setButton()->click();  // two selected
  EXPECT_TRUE(log.notes().empty());

  // A plain click replaces the two-row selection with row 5 alone, so Set posts that one row.
  clickRow(picker.listView(), 5);
  picker.setButton()->click();
  ASSERT_EQ(log.notes().size(), 1u);
  EXPECT_EQ(log.notes()[0].object.toMap(), info("Alpha Blend", "alpha_blend.png", 1, "Blend"));
}

TEST_F(PickerFixture, ApplyToAllFollowsAndSetsTheProjectFlag) {
  // The checkbox starts from the project flag, and each click writes its new state back to the
  // flag.
  project->setBApplyTransitionToAll(true);
  TransitionSelectViewController picker;
  EXPECT_TRUE(picker.buttonApplyToAll()->isChecked());
  EXPECT_EQ(picker.buttonApplyToAll()->text(), "Apply to All Photos");
  picker.buttonApplyToAll()->click();
  EXPECT_FALSE(project->bApplyTransitionToAll());
  picker.buttonApplyToAll()->click();
  EXPECT_TRUE(project->bApplyTransitionToAll());

  // With the flag false and the box partly checked, the click handler leaves the flag unchanged.
  picker.buttonApplyToAll()->setTristate(true);
  picker.buttonApplyToAll()->setCheckState(Qt::PartiallyChecked);
  project->setBApplyTransitionToAll(false);
  picker.ApplyToAllButtonClicked();
  EXPECT_FALSE(project->bApplyTransitionToAll()) << "a mixed state changes nothing";
}

TEST_F(PickerFixture, PickerCellIsAButtonNamedByItsTitleAndForgetsItOnReuse) {
  registerPickerCellNibs();
  // The cell is loaded under the reuse identifier "MyListViewCell_3", and reusableIdentifier
  // reports it back.
  std::unique_ptr<MyListViewCell> cell(
      LVListViewCell::cellLoadedFromNibNamed<MyListViewCell>("MyListViewCell", "MyListViewCell_3"));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->reusableIdentifier(), "MyListViewCell_3");
  cell->titleLabel()->setText("Flip Over");
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(cell.get());
  ASSERT_TRUE(accessible);
  EXPECT_EQ(accessible->role(), QAccessible::Button);
  EXPECT_EQ(accessible->text(QAccessible::Name), "Flip Over");
  EXPECT_EQ(accessible->text(QAccessible::Description), "Flip Over");
  EXPECT_FALSE(accessible->state().disabled);
  // Clearing the title on reuse keeps a recycled cell from showing the previous row's name.
  cell->prepareForReuse();
  EXPECT_TRUE(cell->titleLabel()->text().isEmpty());
}

TEST_F(PickerFixture, ReopeningSelectsTheStoredTransition) {
  TransitionSelectViewController picker;
  const struct {
    QVariantMap stored;
    std::optional<quint64> row;
  } table[] = {
      {info("Exchange", "exchange_3d.png", 2, "3D"), 2},
      {info("mask 10", "icon48-10", 9, "Mask"), 15},
      {info("Random", "dice", 0, "Random"), 55},
      {{}, std::nullopt},                                      // no transition chosen
      {info("Slices wipe", "slices.png", 0, "Slices"), std::nullopt},  // not offered
  };
  // Each call replaces the previous selection. Entries that are not offered (an empty map, a
  // Slices entry) leave nothing selected, even right after Random was selected.
  for (const auto& c : table) {
    picker.selectTransitionInfo(c.stored);
    const LVIndexSet rows = picker.listView()->selectedRows();
    if (c.row) {
      ASSERT_EQ(rows.size(), 1u) << c.stored.value("name").toString().toStdString();
      EXPECT_EQ(*rows.begin(), *c.row);
    } else {
      EXPECT_TRUE(rows.empty()) << c.stored.value("name").toString().toStdString();
    }
  }
}

TEST_F(PickerFixture, TransitionIconSelectsItsSlideAndOpensOnePopOver) {
  QWidget window;
  window.resize(400, 300);
  auto* icon = new TransitionImageView(&window);
  icon->setGeometry(150, 200, 40, 40);
  int index = 7;
  // The index is read at click time, so changing it between clicks changes the posted tag.
  icon->setNIndexTagSource([&index] { return index; });
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, tessaly::test::hangGuardMs()));

  NotificationLog log({kCellClickedNote});
  QTest::mouseClick(icon, Qt::LeftButton);
  ASSERT_TRUE(icon->attachedWindow());
  AWAttachedWindow* popOver = icon->attachedWindow();
  EXPECT_EQ(popOver->side(), 3);
  // The icon spans x 150 to 190 at y 200, so the middle of its top edge is (170, 200).
  EXPECT_EQ(popOver->point(), QPoint(170, 200)) << "the middle of the icon's top edge";
  EXPECT_EQ(popOver->view(), icon->picker());

  index = 8;
  // A second click posts again but reuses the open pop-over.
  QTest::mouseClick(icon, Qt::LeftButton);
  EXPECT_EQ(icon->attachedWindow(), popOver) << "a second press opens no second pop-over";
  const auto notes = log.named(kCellClickedNote);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].object.toInt(), 7);
  EXPECT_EQ(notes[1].object.toInt(), 8);

  QPointer<AWAttachedWindow> watched(popOver);
  QEvent deactivate(QEvent::WindowDeactivate);
  // Deactivation detaches the pop-over at once; the object itself is destroyed only later, hence
  // the wait on the QPointer.
  QCoreApplication::sendEvent(popOver, &deactivate);
  EXPECT_FALSE(icon->attachedWindow());
  EXPECT_TRUE(test::waitUntil([&] { return watched.isNull(); }));

  // Escape ends it as well.
  QTest::mouseClick(icon, Qt::LeftButton);
  ASSERT_TRUE(icon->attachedWindow());
  QPointer<AWAttachedWindow> again(icon->attachedWindow());
  QTest::keyClick(again.data(), Qt::Key_Escape);
  EXPECT_FALSE(icon->attachedWindow());
  EXPECT_TRUE(test::waitUntil([&] { return again.isNull(); }));
}

TEST_F(PickerFixture, ASlideCellsTransitionIconOpensThePickerForItsSlide) {
  TimeLineCellViewController cell;
  // The cell's tag of 4 is what its transition icon posts when clicked.
  cell.setNIndexTag(4);
  cell.view()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(cell.view(), tessaly::test::hangGuardMs()));
  auto* icon = dynamic_cast<TransitionImageView*>(cell.transitionIconView());
  ASSERT_TRUE(icon);
  NotificationLog log({kCellClickedNote});
  QTest::mouseClick(icon, Qt::LeftButton);
  ASSERT_EQ(log.notes().size(), 1u);
  EXPECT_EQ(log.notes()[0].object.toInt(), 4);
  EXPECT_TRUE(icon->attachedWindow());
}

// ---- Theme picker ------------------------------------------------------------------------

TEST_F(PickerFixture, OpeningSelectsTheCurrentThemeAndSetPostsIt) {
  // Opening the picker selects the row whose theme ID matches the current one, rather than the row
  // numbered 4.
  project->themeManger()->setCurrentThemeID(4);
  SlideThemeViewController picker;
  picker.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker, tessaly::test::hangGuardMs()));
  const auto& themes = project->themeManger()->themeArray();
  EXPECT_EQ(picker.listView()->numberOfRows(), quint64(themes.size()));
  ASSERT_EQ(picker.listView()->selectedRows().size(), 1u);
  const quint64 selected = *picker.listView()->selectedRows().begin();
  EXPECT_EQ(themes.at(qsizetype(selected)).value(model::kThemeID).toInt(), 4);

  auto* cell = dynamic_cast<ThemeListViewCell*>(shownCell(picker.listView(), selected));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->titleLabel()->text(), themes.at(qsizetype(selected)).value(model::kThemeName).toString());
  EXPECT_EQ(cell->detailedText()->text(),
            themes.at(qsizetype(selected)).value(model::kThemeDescription).toString());

  NotificationLog log({kThemeNote});
  picker.setButton()->click();
  ASSERT_EQ(log.notes().size(), 1u);
  EXPECT_EQ(log.notes()[0].object.toMap(), themes.at(qsizetype(selected)));

  // A double-click posts that row's theme without pressing Set.
  doubleClickRow(picker.listView(), 0);
  ASSERT_EQ(log.notes().size(), 2u);
  EXPECT_EQ(log.notes()[1].object.toMap(), themes.at(0));
}

TEST_F(PickerFixture, ThemeNamesShowWholeInANarrowPane) {
  SlideThemeViewController picker;
  // At 330 wide, every title must fit its label's height, sit above the detail text, and the
  // detail must stay inside the cell. The tooltip starts with the full title.
  picker.resize(330, 460);
  picker.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker, tessaly::test::hangGuardMs()));
  const auto& themes = project->themeManger()->themeArray();
  for (qsizetype row = 0; row < themes.size(); ++row) {
    auto* cell = dynamic_cast<ThemeListViewCell*>(shownCell(picker.listView(), quint64(row)));
    ASSERT_TRUE(cell) << row;
    QLabel* title = cell->titleLabel();
    EXPECT_LE(title->heightForWidth(title->width()), title->height()) << title->text().toStdString();
    EXPECT_LE(title->geometry().bottom(), cell->detailedText()->geometry().top());
    EXPECT_LE(cell->detailedText()->geometry().bottom(), cell->height());
    EXPECT_TRUE(cell->toolTip().startsWith(title->text()));
  }
}

TEST_F(PickerFixture, NothingSelectedPostsNothing) {
  // With no current theme, nothing is selected and Set posts nothing.
  project->themeManger()->setCurrentThemeID(std::nullopt);
  SlideThemeViewController picker;
  EXPECT_TRUE(picker.listView()->selectedRows().empty());
  NotificationLog log({kThemeNote});
  picker.setButton()->click();
  EXPECT_TRUE(log.notes().empty());
}

TEST_F(PickerFixture, CustomizePostsTheThemeThenRunsTheBackgroundWindow) {
  project->themeManger()->setCurrentThemeID(2);
  std::vector<QString> order;
  NotificationLog log({kThemeNote});
  // A second observer that only records the moment of posting, so it can be ordered against the
  // dialog's run. The guard on the next line ties it to the test.
  auto logger = NotificationCenter::defaultCenter().addObserver(
      kThemeNote, [&](const Notification&) { order.push_back("posted"); });
  ObserverGuard guard(NotificationCenter::defaultCenter(), logger);
  int made = 0;
  // The maker counts dialogs and accepts each one on the next event-loop pass, recording whether
  // it was modal.
  SlideThemeViewController::setThemeBackgroundWindowMaker([&](QWidget* parent) {
    ++made;
    auto* dialog = new QDialog(parent);
    QTimer::singleShot(0, dialog, [&order, dialog] {
      order.push_back(dialog->isModal() ? "modal" : "not modal");
      dialog->accept();
    });
    return dialog;
  });

  SlideThemeViewController picker;
  picker.customizeButton()->click();
  // "modal" is recorded before the second "posted", so the first click ran its dialog to the end
  // before returning.
  picker.customizeButton()->click();  // the window from before goes first
  // The maker is reset so that later tests get the default window.
  SlideThemeViewController::setThemeBackgroundWindowMaker(nullptr);

  EXPECT_EQ(made, 2);
  EXPECT_EQ(order, (std::vector<QString>{"posted", "modal", "posted", "modal"}));
  ASSERT_EQ(log.notes().size(), 2u);
  EXPECT_EQ(log.notes()[0].object.toMap().value(model::kThemeID).toInt(), 2);
  EXPECT_TRUE(picker.blankWnd());
}
