// The form at any device pixel ratio (QT_SCALE_FACTOR, a HiDPI screen, fractional 1.25 and 1.5): the
// layout stays in logical pixels, every caption fits its control, the text is drawn at the device's
// resolution in a face that scales (not tiny bitmap letters spread over the run), and so are the pictures.

#include "CaptionFit.h"
#include "DialogFixture.h"

#include "dialog/DialogLook.h"
#include "fixtures/TempDir.h"
#include "outside/ProductSettings.h"
#include "platform/stores/ProfileStrings.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using namespace varnel;

namespace {

class FormScaleTest : public test::DialogTest {};

// Runs one test of this program in a process of its own, under QT_SCALE_FACTOR, leaving its grab of
// the form in grabFile. True when that test passed.
bool passesAtScale(const std::string& scale, const std::filesystem::path& grabFile) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("QT_SCALE_FACTOR", scale.c_str(), 1);
        ::setenv("VARNEL_FORM_GRAB", grabFile.c_str(), 1);
        ::setenv("VARNEL_TEST_IN_PROCESS", "1", 1);
        ::execl("/proc/self/exe", "dialog_tests", "--gtest_filter=FormScaleTest.EveryCaptionFitsItsControl",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The dark pixels of a caption's run in a grab: its horizontal extent, how many, and the widest run of
// empty columns between its first and last dark column.
struct Ink {
    int left = -1;
    int right = -1;
    int count = 0;
    int widestGap = 0;
    int width() const { return left < 0 ? 0 : right - left + 1; }
};

Ink inkIn(const QImage& image, const QRect& area) {
    Ink ink;
    int gap = 0;
    for (int x = area.left(); x <= area.right(); ++x) {
        int column = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            column += qGray(image.pixel(x, y)) < 110 ? 1 : 0;
        if (column == 0) {
            ++gap;
            continue;
        }
        if (ink.left < 0)
            ink.left = x;
        else
            ink.widestGap = std::max(ink.widestGap, gap);
        ink.right = x;
        ink.count += column;
        gap = 0;
    }
    return ink;
}

QRect scaled(const QRect& logical, double scale) {
    return QRect(static_cast<int>(std::floor(logical.left() * scale)),
                 static_cast<int>(std::floor(logical.top() * scale)),
                 static_cast<int>(std::floor(logical.width() * scale)),
                 static_cast<int>(std::floor(logical.height() * scale)));
}

} // namespace

// Every caption the operator may see (the hybrid controls stay hidden for the dialog's whole life).
// Run at the scale of the process (1 in the suite); the test below runs it again at other scales.
// VARNEL_FORM_LANGUAGE shows the form in a shipped language (docs/make-screenshots.sh).
TEST_F(FormScaleTest, EveryCaptionFitsItsControl) {
    if (const char* language = std::getenv("VARNEL_FORM_LANGUAGE")) {
        platform::IniDocument ini(outside::productIniPath());
        ini.set("Language", "LanguageId", language);
        ini.save();
    }
    FrmPasswordWindow& w = show();
    const qreal ratio = w.devicePixelRatioF();
    // What start-up may show besides: the retry hint.
    w.lblMessage2->setText(
        QString::fromStdString(support::GetI8NString("13", "Invalid Logon Attempt.  Try Again.")));
    const std::vector<QWidget*> neverShown{w.chkHybrid, w.lblEnableHyblid, w.Label2, w.Label3};
    for (QWidget* widget : w.findChildren<QWidget*>()) {
        if (std::find(neverShown.begin(), neverShown.end(), widget) != neverShown.end())
            continue;
        if (const auto fit = test::captionFit(widget)) {
            EXPECT_TRUE(fit->fits()) << widget->objectName().toStdString() << " " << fit->describe();
        }
        if (!qFuzzyCompare(ratio, 1.0) && widget->property("formFontPoints").isValid()) {
            EXPECT_FALSE(dialog::isBitmapFace(widget->font()))
                << widget->objectName().toStdString() << ": the bitmap face cannot scale";
        }
    }
    EXPECT_EQ(w.size(), QSize(424, 174)) << "the layout stays in logical pixels";
    const QImage shot = w.grab().toImage();
    for (auto* box : {w.VSElasticform, w.ChildPicture}) {
        EXPECT_DOUBLE_EQ(box->drawnPicture().devicePixelRatio(), ratio) << box->objectName().toStdString();
    }
    if (const char* target = std::getenv("VARNEL_FORM_GRAB")) {
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(target)));
    }
}

TEST_F(FormScaleTest, AtHigherRatiosTheFormIsTheSameFormDrawnSharper) {
    test::TempDir grabs;
    ASSERT_TRUE(passesAtScale("1", grabs.path() / "1.png"));
    const QImage once(QString::fromStdString((grabs.path() / "1.png").string()));
    // "Operator:" in its label, in logical pixels of the window.
    const QRect operatorLabel(184, 16, 65, 17);
    const Ink base = inkIn(once, operatorLabel);
    ASSERT_GT(base.width(), 30);

    for (const double scale : {1.25, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        const std::string name = std::to_string(scale);
        ASSERT_TRUE(passesAtScale(name, grabs.path() / (name + ".png")));
        const QImage shot(QString::fromStdString((grabs.path() / (name + ".png")).string()));
        EXPECT_NEAR(shot.width(), 424 * scale, 1.0);
        EXPECT_NEAR(shot.height(), 174 * scale, 1.0);
        const Ink ink = inkIn(shot, scaled(operatorLabel, scale));
        EXPECT_NEAR(ink.width(), base.width() * scale, base.width() * scale * 0.12)
            << "as wide, in logical pixels";
        EXPECT_GT(ink.count, base.count * scale * scale * 0.5) << "letters of the same size and weight";
        EXPECT_LE(ink.widestGap, std::ceil(2 * scale)) << "the letters are not spread apart";
    }
}
