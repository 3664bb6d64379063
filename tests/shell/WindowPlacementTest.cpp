// Placing the main window from its stored position and size on the screens there are.
#include <QtTest>

#include "shell/window/WindowPlacement.h"

using namespace korvane;

// A table-driven check of PlaceWindow: placement_data fills rows with stored numbers, screens,
// frame margins and the rectangle expected, and Qt Test runs placement once for each row. The rows
// cover windows kept as stored, moved back onto a screen, cut to fit, and extreme integers.
class WindowPlacementTest : public QObject {
    Q_OBJECT
private slots:
    // Stored values as four ints: a QRect of them could not even be made (its right edge overflows).
    static QList<int> S(int left, int top, int width, int height) { return {left, top, width, height}; }

    // Qt Test finds this table by its name, the test's name plus "_data", so the two must be
    // renamed together.
    void placement_data() {
        QTest::addColumn<QList<int>>("stored");  // left, top, width, height, as stored
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("placed");
        const QRect one(0, 0, 1280, 1024);
        const QList<QRect> single{one};
        // Two screens side by side, the right one lower and smaller, under a panel of 30 rows.
        const QList<QRect> pair{QRect(0, 30, 1600, 870), QRect(1600, 100, 1024, 738)};

        QTest::newRow("on screen: kept") << S(100, 100, 660, 450) << single << QMargins() << QRect(100, 100, 660, 450);
        QTest::newRow("filling the screen exactly: kept") << S(0, 0, 1280, 1024) << single << QMargins() << one;
        QTest::newRow("far above every screen") << S(100, -100000, 660, 450) << single << QMargins() << QRect(100, 0, 660, 450);
        // Size is kept and the far edges are aligned: left 1280 - 660 = 620, top 1024 - 450 = 574.
        QTest::newRow("far below and right") << S(5000, 90000, 660, 450) << single << QMargins() << QRect(620, 574, 660, 450);
        // Top plus height does not fit in an int here. The height is cut to 1024, which leaves 0
        // as the only top that fits.
        QTest::newRow("the largest height") << S(100, 100, 660, 0x7FFFFFFF) << single << QMargins() << QRect(100, 0, 660, 1024);
        QTest::newRow("the largest size at the largest place")
            << S(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF) << single << QMargins() << one;
        QTest::newRow("the smallest place") << S(INT_MIN, INT_MIN, 660, 450) << single << QMargins() << QRect(0, 0, 660, 450);
        // Zero and negative sizes both become 1, and the position stays.
        QTest::newRow("no size") << S(100, 100, 0, -5) << single << QMargins() << QRect(100, 100, 1, 1);
        QTest::newRow("partly off the left edge") << S(-50, 100, 660, 450) << single << QMargins() << QRect(0, 100, 660, 450);
        QTest::newRow("on the second screen: kept") << S(1700, 200, 600, 400) << pair << QMargins() << QRect(1700, 200, 600, 400);
        // The second screen ends at row 100 + 738 = 838, so the top rises to 838 - 400 = 438.
        QTest::newRow("title bar on the second screen, body below it")
            << S(1700, 700, 600, 400) << pair << QMargins() << QRect(1700, 438, 600, 400);
        QTest::newRow("title bar under the panel goes down")
            << S(10, 0, 600, 400) << pair << QMargins() << QRect(10, 30, 600, 400);
        // The second screen ends at column 1600 + 1024 = 2624, giving left 2624 - 600 = 2024.
        QTest::newRow("off to the right of the second screen: nearest is it")
            << S(4000, 300, 600, 400) << pair << QMargins() << QRect(2024, 300, 600, 400);
        QTest::newRow("too large for the second screen: cut to it")
            << S(1650, 150, 1600, 1000) << pair << QMargins() << QRect(1600, 100, 1024, 738);
        QTest::newRow("a frame keeps the title bar on the screen")
            << S(100, 0, 660, 450) << single << QMargins(4, 30, 4, 4) << QRect(100, 30, 660, 450);
        // The expected rectangle excludes the frame: 1280 - 4 - 4 = 1272 wide and 1024 - 30 - 4 =
        // 990 high, starting at the left and top margins.
        QTest::newRow("a frame counts in the size that fits")
            << S(0, 0, 5000, 5000) << single << QMargins(4, 30, 4, 4) << QRect(4, 30, 1272, 990);
        QTest::newRow("no screens: as stored") << S(100, -100000, 660, 450) << QList<QRect>{} << QMargins()
                                              << QRect(100, -100000, 660, 450);
    }

    void placement() {
        // QFETCH looks a column up by variable name and type, so both must match the addColumn
        // calls.
        QFETCH(QList<int>, stored);
        QFETCH(QList<QRect>, screens);
        QFETCH(QMargins, frame);
        QFETCH(QRect, placed);
        QCOMPARE(PlaceWindow(stored[0], stored[1], stored[2], stored[3], screens, frame), placed);
    }
};

// The class with Q_OBJECT is declared in this .cpp, so the moc output has to be included after it.
QTEST_MAIN(WindowPlacementTest)
#include "WindowPlacementTest.moc"
