#pragma once
// The DVD road tests' project and controller: a bundle project "Trip" of
// three short photo slides (a white circle on dark grey, round on screen),
// the menu designs loaded, the main window controller with a director of
// its own, and the road taken to a disc image file as the Share menu's
// "Burn DVD" takes it.

#include "app/SlideshowMainObject.h"
#include "dvd/DVDMenuTemplateItem.h"
#include "dvd/MyBurnObject.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "platform/TemporaryDirectory.h"
#include "platform/gl/GLContext.h"
#include "render/PBufferRenderer.h"
#include "render/RenderHooks.h"
#include "render/ShaderPrograms.h"
#include "render/SlideshowDirector.h"

#include "../../platform/gl/GLDriverPin.h"
#include "../commands/PromptRecorder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <memory>

namespace tessaly::test {

class DVDRoadFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    installDVDMenuTemplateFactory();
    project_ = SlideshowProject::createNewBundleProject("Trip");
    ASSERT_TRUE(project_);
    project_->setStrProjectTitle("Trip");
    // Short slides keep the streams small; the menu slides take these too.
    project_->setFltPhotoDuration(0.4f);
    project_->setFltTransitionDuration(0.2f);
    SlideshowProject::retainProject(project_);
    // Every slide shows a white circle on dark grey: round on screen, it
    // tells whether the disc keeps the picture's shape.
    QImage photo(320, 180, QImage::Format_RGB32);
    photo.fill(QColor(50, 50, 50));
    {
      QPainter painter(&photo);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      painter.setBrush(Qt::white);
      painter.drawEllipse(QPointF(160, 90), 60, 60);
    }
    for (int i = 0; i < 3; ++i) {
      const QString name = QString("qmr_disc%1.jpg").arg(i);
      ASSERT_TRUE(photo.save(project_->strMacProjectBundleContentsPath() + "/" + name));
      auto slide = std::make_shared<SlideItem>();
      slide->setFileName(name);
      slide->setFSecPhotoDuration(0.4f);
      slide->setFSecTransitionDuration(0.2f);
      project_->slideshowArray().push_back(slide);
    }
    SlideshowProjectManager::creatNewDefaultSlideshowProjectManager();
    manager_ = SlideshowProjectManager::defaultSlideshowProjectManager();
    manager_->loadDVDMenuTemplate();
    manager_->setDvdTitle("Trip");
    manager_->setDvdSubtitle("Summer");

    controller_ = SlideshowMainObject::create();
    controller_->awakeFromNib();
    gl_ = GLContext::create();
    ASSERT_TRUE(gl_ && gl_->makeCurrent());
    ASSERT_TRUE(loadSharedShaderPrograms());
    // As the application's renderer installs them: a clip slide draws the
    // clip's own pictures, read as the export goes.
    installSlidePictureHooks();
    installSlidePictureSources();
    director_ = SlideshowDirector::create(gl_.get());
    gl_->doneCurrent();
    controller_->setDirector(director_);
  }

  void TearDown() override {
    if (controller_) controller_->setDirector(nullptr);
    controller_.reset();
    if (gl_ && gl_->makeCurrent()) {
      director_.reset();
      releaseSharedShaderPrograms();
      gl_->doneCurrent();
    }
    test::pinGLDriver();
    SlideshowProject::waitForPendingSaves();
    SlideshowProject::retainProject(nullptr);
  }

  // Chooses the menu template whose pictures are in `folder` ("" for none).
  void chooseMenu(const QString& folder) {
    const auto& templates = manager_->dvdMenuTemplateArray();
    for (int i = 0; i < templates.size(); ++i) {
      const bool none = templates[i]->menuStyle() == "nomenu";
      if (folder.isEmpty() ? none : templates[i]->folder() == folder) {
        manager_->setNCurrentDVDMenuSelected(i);
        manager_->setCurrentDVDMenuTemplate(templates[i]);
        manager_->setBUseDVDMenu(!none);
        return;
      }
    }
    FAIL() << "no template " << folder.toStdString();
  }

  // The whole road, as the Share menu's "Burn DVD" with the disc image
  // chosen in the burn set-up. True once it has ended: its image written or
  // not (a new burn object has ended), or a message shown.
  bool runImageRoad(const QString& image) {
    controller_->burnSetupRunner = [image](QWidget*) { return BurnSetup{{}, false, image}; };
    const auto earlierBurn = controller_->myburnObj();
    const std::size_t alerts = prompts_.alerts.size();
    controller_->BurnDVDButtonClicked();
    return waitUntil(
        [&] {
          const auto burn = controller_->myburnObj();
          return (burn && burn != earlierBurn && burn->ended()) || prompts_.alerts.size() > alerts;
        },
        240000);
  }

  // The whole road; true when the image was written and nothing was told.
  bool makeImage(const QString& image) {
    const std::size_t alerts = prompts_.alerts.size();
    const bool ended = runImageRoad(image);
    EXPECT_TRUE(ended);
    for (std::size_t i = alerts; i < prompts_.alerts.size(); ++i) ADD_FAILURE() << prompts_.alerts[i].title.toStdString();
    const auto burn = controller_->myburnObj();
    // The burn tells its end in a window of its own, which tests do not have.
    if (ended && burn && burn->ended() && !burn->succeeded()) ADD_FAILURE() << burn->failure().toStdString();
    return ended && prompts_.alerts.size() == alerts && burn && burn->succeeded();
  }

  static QStringList partFiles(const QString& folder) { return QDir(folder).entryList({"*.part"}, QDir::Files); }

  // Everything in the project's folder and in the private temporary folder.
  QStringList folders() const {
    QStringList all;
    for (const QString& root : {project_->strMacProjectBundleFullPath(), TemporaryDirectory()}) {
      QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
      while (it.hasNext()) all << it.next();
    }
    all.sort();
    return all;
  }

  PromptRecorder prompts_;
  SlideshowProjectPtr project_;
  SlideshowProjectManagerPtr manager_;
  std::shared_ptr<SlideshowMainObject> controller_;
  std::unique_ptr<GLContext> gl_;
  std::shared_ptr<SlideshowDirector> director_;
};

}  // namespace tessaly::test
