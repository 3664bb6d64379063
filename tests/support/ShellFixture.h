// Shared set-up of the window tests: a window with its settings file in a temporary folder,
// and answering modal dialogs through queued calls.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <functional>
#include <memory>

#include "shell/app/Application.h"
#include "shell/text/QtText.h"
#include "shell/window/U_korvane.h"
#include "shell/browser/WebBrowser.h"
#include "shell/format/U_property.h"

namespace korvane::test {

// Runs `act` on the next visible modal widget of type T (checked from the event loop, so a
// modal dialog opened later by the command under test is answered when it shows).
// Runs `act` on the next visible modal widget of type T (checked from the event loop, so a
// modal dialog opened later by the command under test is answered when it shows).
template <class T>
void WhenModalIs(std::function<void(T*)> act) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, act] {
        T* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
}

inline void WhenModal(std::function<void(QWidget*)> act) { WhenModalIs<QWidget>(std::move(act)); }

// Accepts the next message box; `seen` gets its text, `caption` its caption.
inline void AcceptMessage(QString* seen, QString* caption = nullptr) {
    WhenModalIs<QMessageBox>([seen, caption](QMessageBox* box) {
        if (seen) *seen = box->text();
        if (caption) *caption = box->windowTitle();
        box->accept();
    });
}

// Presses the button with `text` (mnemonics included) of the next message box.
inline void AnswerMessage(const QString& text, QString* seen = nullptr) {
    WhenModalIs<QMessageBox>([text, seen](QMessageBox* box) {
        if (seen) *seen = box->text();
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == text) {
                b->click();
                return;
            }
        }
    });
}

// Presses the standard button `which` of the next message box.
inline void PressMessageButton(QMessageBox::StandardButton which, QString* seen = nullptr) {
    WhenModalIs<QMessageBox>([which, seen](QMessageBox* box) {
        if (seen) *seen = box->text();
        box->button(which)->click();
    });
}

// Presses OK or Cancel (a DialogResult) of the next format dialog.
inline void AnswerFormat(int result) {
    WhenModalIs<TF_Property>([result](TF_Property* dialog) {
        dialog->findChild<QAbstractButton*>(result == DialogResult::Ok ? "Button4" : "Button9")->click();
    });
}

struct Window {
    QTemporaryDir dir;
    std::string ini;
    std::unique_ptr<TF_Main> main;
    std::unique_ptr<TF_Property> property;

    explicit Window(const std::string& iniText = "", bool show = true, const QString& argument = QString()) {
        ini = QDir(dir.path()).filePath("korvane.INI").toStdString();
        if (!iniText.empty()) {
            QFile f(QString::fromStdString(ini));
            f.open(QIODevice::WriteOnly);
            f.write(iniText.data(), static_cast<qint64>(iniText.size()));
        }
        Create(show, argument);
    }
    void Create(bool show = true, const QString& argument = QString()) {
        TF_Main::HomeAddress = QStringLiteral("about:blank");
        main = std::make_unique<TF_Main>(ini);
        property = std::make_unique<TF_Property>();
        main->SetPropertyDialog(property.get());
        main->SetCommandLineArgument(argument);
        if (show) {
            main->show();
            QVERIFY(QTest::qWaitForWindowExposed(main.get()));
            // The test display has no window manager to hand out activation.
            QApplication::setActiveWindow(main.get());
            QTRY_VERIFY(main->isActiveWindow());
            QTRY_VERIFY(!main->HomeUrl.isEmpty());
        }
    }
    std::string Path(const QString& name) const { return QDir(dir.path()).filePath(name).toStdString(); }
    QString QPath(const QString& name) const { return QDir(dir.path()).filePath(name); }
};

inline std::string ReadBytes(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray b = f.readAll();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// The preview's text as the page renders it.
inline QString PreviewText(WebBrowser* browser) {
    QString text;
    bool done = false;
    browser->View()->page()->toPlainText([&](const QString& t) {
        text = t;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 20000)) return QString();
    return text;
}

}  // namespace korvane::test

#define KORVANE_SHELL_TEST_MAIN(Class)                      \
    int main(int argc, char** argv) {                       \
        std::signal(SIGXFSZ, SIG_IGN);                      \
        korvane::WebBrowser::InitializeBeforeApplication(); \
        QApplication app(argc, argv);                       \
        korvane::InstallFontSubstitutes();                  \
        Class test;                                         \
        return QTest::qExec(&test, argc, argv);             \
    }
