/*
 * Checks how collapsible inspector sections stack inside their container, how a body sets a
 * section's expanded height, how header and disclosure-triangle clicks toggle a section, and how a
 * container inside a scroll area takes the viewport's width. Section geometry is read straight
 * after each call, so the container lays out its sections as they are added, removed or toggled.
 */
#include "controls/IVInspectorView.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace tessaly;

namespace {
// Makes a bare 222-point-wide widget of the given height to stand as a section body.
QWidget* body(int height) {
  auto* widget = new QWidget;
  widget->resize(222, height);
  return widget;
}
}  // namespace

TEST(InspectorView, SectionsStackByIndexAndSizeTheContainer) {
  IVInspectorViewContainer container;
  container.resize(300, 10);
  IVInspectorView* sections[3];
  // Sections are added out of order so the test can see the container sort them by index.
  const qint64 indexes[] = {2, 0, 1};
  for (int i = 0; i < 3; ++i) {
    sections[i] = new IVInspectorView;
    sections[i]->setName(QString("Section %1").arg(indexes[i]));
    container.addInspectorView(sections[i], indexes[i], false);
  }
  ASSERT_EQ(container.inspectorViews().size(), 3);
  EXPECT_EQ(container.inspectorViews()[0]->index(), 0);
  EXPECT_EQ(container.inspectorViews()[2]->index(), 2);
  // Collapsed 20-point headers overlap by their shared line.
  EXPECT_EQ(sections[1]->geometry(), QRect(0, 0, 300, 20));
  // Each header starts 19 points below the one before it: 0, 19, 38.
  EXPECT_EQ(sections[2]->geometry(), QRect(0, 19, 300, 20));
  EXPECT_EQ(sections[0]->geometry(), QRect(0, 38, 300, 20));
  // The last header ends at 58, and the container reports 60.
  EXPECT_EQ(container.height(), 60);

  // Adding a section that is already present changes neither the count nor its collapsed state.
  container.addInspectorView(sections[0], true);  // already there: nothing happens
  EXPECT_EQ(container.inspectorViews().size(), 3);
  EXPECT_FALSE(sections[0]->expanded());

  container.removeInspectorView(sections[2]);
  // With the index 1 section gone, the index 2 section moves up from 38 to 19.
  EXPECT_EQ(sections[0]->geometry().top(), 19);
  delete sections[2];
}

TEST(InspectorView, BodySetsTheExpandedHeightAndHeaderClicksToggle) {
  IVInspectorViewContainer container;
  container.resize(222, 10);
  auto* section = new IVInspectorView;
  section->setName("Timing");
  container.addInspectorView(section, true);
  EXPECT_TRUE(section->expanded());
  section->setBody(body(100));  // setting a body toggles the section
  EXPECT_FALSE(section->expanded());
  section->setExpanded(true);
  // Expanded height is the 20-point header plus the 100-point body.
  EXPECT_EQ(section->height(), 120);
  EXPECT_EQ(container.height(), 120);
  EXPECT_TRUE(section->body()->isVisibleTo(section));
  // Header state 1 stands for expanded and 0 for collapsed.
  EXPECT_EQ(section->header()->state(), 1);
  EXPECT_EQ(section->description(), "IVCollectionView \"Timing\", expanded: YES");

  container.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&container, tessaly::test::hangGuardMs()));
  // A click anywhere on the header collapses it back to its 20-point header.
  QTest::mouseClick(section->header(), Qt::LeftButton, {}, QPoint(100, 10));
  EXPECT_FALSE(section->expanded());
  EXPECT_EQ(section->height(), 20);
  EXPECT_EQ(section->header()->state(), 0);
  EXPECT_FALSE(section->body()->isVisibleTo(section));
  QTest::mouseClick(section->header()->disclosureTriangle(), Qt::LeftButton);
  EXPECT_TRUE(section->expanded());
  EXPECT_EQ(section->header()->state(), 1);
}

TEST(InspectorView, ContainerTakesTheScrollAreasWidth) {
  QScrollArea area;
  area.resize(320, 200);
  auto* container = new IVInspectorViewContainer;
  area.setWidget(container);
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area, tessaly::test::hangGuardMs()));
  auto* section = new IVInspectorView;
  container->addInspectorView(section, false);
  // After a section is added, both container and section match the viewport width rather than the
  // 320-point frame.
  EXPECT_EQ(container->width(), area.viewport()->width());
  EXPECT_EQ(section->width(), area.viewport()->width());
}
