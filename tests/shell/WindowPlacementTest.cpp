// Placing the main window from its stored position and size on the screens there are.
#include <QtTest>

#include "shell/window/WindowPlacement.h"

using namespace korvane;

class WindowPlacementTest : public QObject {
    Q_OBJECT
private slots:
    void placement_data() {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("placed");
        const QRect one(0, 0, 1280, 1024);
        const QList<QRect> single{one};
        // Two screens side by side, the right one lower and smaller, under a panel of 30 rows.
        const QList<QRect> pair{QRect(0, 30, 1600, 870), QRect(1600, 100, 1024, 738)};

        QTest::newRow("on screen: kept") << QRect(100, 100, 660, 450) << single << QMargins() << QRect(100, 100, 660, 450);
        QTest::newRow("filling the screen exactly: kept") << one << single << QMargins() << one;
        QTest::newRow("far above every screen") << QRect(100, -100000, 660, 450) << single << QMargins() << QRect(100, 0, 660, 450);
        QTest::newRow("far below and right") << QRect(5000, 90000, 660, 450) << single << QMargins() << QRect(620, 574, 660, 450);
        QTest::newRow("the largest height") << QRect(100, 100, 660, 0x7FFFFFFF) << single << QMargins() << QRect(100, 0, 660, 1024);
        QTest::newRow("the largest size at the largest place")
            << QRect(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF) << single << QMargins() << one;
        QTest::newRow("the smallest place") << QRect(INT_MIN, INT_MIN, 660, 450) << single << QMargins() << QRect(0, 0, 660, 450);
        QTest::newRow("no size") << QRect(100, 100, 0, -5) << single << QMargins() << QRect(100, 100, 1, 1);
        QTest::newRow("partly off the left edge") << QRect(-50, 100, 660, 450) << single << QMargins() << QRect(0, 100, 660, 450);
        QTest::newRow("on the second screen: kept") << QRect(1700, 200, 600, 400) << pair << QMargins() << QRect(1700, 200, 600, 400);
        QTest::newRow("title bar on the second screen, body below it")
            << QRect(1700, 700, 600, 400) << pair << QMargins() << QRect(1700, 438, 600, 400);
        QTest::newRow("title bar under the panel goes down")
            << QRect(10, 0, 600, 400) << pair << QMargins() << QRect(10, 30, 600, 400);
        QTest::newRow("off to the right of the second screen: nearest is it")
            << QRect(4000, 300, 600, 400) << pair << QMargins() << QRect(2024, 300, 600, 400);
        QTest::newRow("too large for the second screen: cut to it")
            << QRect(1650, 150, 1600, 1000) << pair << QMargins() << QRect(1600, 100, 1024, 738);
        QTest::newRow("a frame keeps the title bar on the screen")
            << QRect(100, 0, 660, 450) << single << QMargins(4, 30, 4, 4) << QRect(100, 30, 660, 450);
        QTest::newRow("a frame counts in the size that fits")
            << QRect(0, 0, 5000, 5000) << single << QMargins(4, 30, 4, 4) << QRect(4, 30, 1272, 990);
        QTest::newRow("no screens: as stored") << QRect(100, -100000, 660, 450) << QList<QRect>{} << QMargins()
                                              << QRect(100, -100000, 660, 450);
    }

    void placement() {
        QFETCH(QRect, stored);
        QFETCH(QList<QRect>, screens);
        QFETCH(QMargins, frame);
        QFETCH(QRect, placed);
        QCOMPARE(PlaceWindow(stored.left(), stored.top(), stored.width(), stored.height(), screens, frame), placed);
    }
};

QTEST_MAIN(WindowPlacementTest)
#include "WindowPlacementTest.moc"
