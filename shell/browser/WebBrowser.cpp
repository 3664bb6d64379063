// Qt WebEngine in the role of the window's browser control: navigation, documents from memory,
// visibility, and the history, download and focus notifications the window listens to.
#include "shell/browser/WebBrowser.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QNetworkInterface>
#include <QQuickWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "shell/text/QtText.h"

namespace korvane {

namespace {

// Documents loaded from memory are served under this scheme, each load under a URL of its own
// (korvane-doc://doc/N), so the engine never answers a new load from an old document.
const QByteArray kDocScheme = QByteArrayLiteral("korvane-doc");
const QString kDocHost = QStringLiteral("doc");

// Numbers the documents of all browsers in the process.
quint64 s_documentNumber = 0;

// Whether `url` is the address of a document loaded from memory.
bool IsDocumentAddress(const QUrl& url) {
    if (url.scheme() != QString::fromLatin1(kDocScheme) || url.host() != kDocHost) return false;
    const QString path = url.path();
    if (path.size() < 2 || path[0] != QLatin1Char('/')) return false;
    for (qsizetype i = 1; i < path.size(); ++i)
        if (!path[i].isDigit()) return false;
    return true;
}

// Serves the one document a browser holds. An older URL (a reload after the next document
// arrived) fails as not found: only the current document's bytes are kept.
class DocumentSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    explicit DocumentSchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

    void SetDocument(const QUrl& url, const QByteArray& html) {
        m_url = url;
        m_html = html;
    }

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        if (job->requestUrl() != m_url || m_url.isEmpty()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The job owns the buffer, so the bytes stay readable for as long as the engine reads
        // them, even when the next document replaces m_html meanwhile (the buffer shares the
        // old byte array, it does not point into it).
        auto* buffer = new QBuffer(job);
        buffer->setData(m_html);
        buffer->open(QIODevice::ReadOnly);
        // No charset in the type: the engine then takes it from the page's own meta declaration.
        job->reply(QByteArrayLiteral("text/html"), buffer);
    }

private:
    QUrl m_url;
    QByteArray m_html;
};

// Whether `address` is this machine's: a loopback or unspecified address (a connection to
// 0.0.0.0 or :: reaches this machine), or one of its interfaces'. An IPv4 address written as
// IPv6 (::ffff:127.0.0.1) counts as the IPv4 one.
bool IsThisMachine(QHostAddress address) {
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    if (v4) {
        if ((ip4 >> 24) == 127 || (ip4 >> 24) == 0) return true;
        address = QHostAddress(ip4);
    } else if (address.isLoopback() || address.isEqual(QHostAddress::AnyIPv6)) {
        return true;
    }
    address.setScopeId(QString());
    for (QHostAddress own : QNetworkInterface::allAddresses()) {
        own.setScopeId(QString());
        if (own.isEqual(address, QHostAddress::ConvertV4MappedToIPv4)) return true;
    }
    return false;
}

// What `host` resolves to, asked of the system's resolver as the engine asks it; an empty list
// when it resolves to nothing, none when the answer did not come within `wait` ms. The lookup
// runs in a thread of its own that may outlive the wait.
std::optional<QList<QHostAddress>> Resolve(const QString& host, int wait) {
    struct Lookup {
        std::mutex mutex;
        std::condition_variable done;
        bool answered = false;
        QList<QHostAddress> addresses;
    };
    auto lookup = std::make_shared<Lookup>();
    const QByteArray name = QUrl::toAce(host);
    std::thread([lookup, name] {
        QList<QHostAddress> found;
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        if (::getaddrinfo(name.constData(), nullptr, &hints, &list) == 0) {
            for (addrinfo* a = list; a != nullptr; a = a->ai_next) found << QHostAddress(a->ai_addr);
            ::freeaddrinfo(list);
        }
        const std::lock_guard<std::mutex> hold(lookup->mutex);
        lookup->addresses = found;
        lookup->answered = true;
        lookup->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> hold(lookup->mutex);
    if (!lookup->done.wait_for(hold, std::chrono::milliseconds(wait), [&] { return lookup->answered; })) return std::nullopt;
    return lookup->addresses;
}

// Whether a request for `host` would reach this machine: `localhost` and its subdomains, the
// machine's own name, an address of this machine, or a name that resolves to one. A name the
// resolver does not answer for in time counts as this machine's (a request that cannot be
// shown to go elsewhere is not made); one that resolves to nothing is left to the engine,
// which then fails to load it (or hands it to a proxy, which is the network's). The answers
// for names are kept for a few seconds: a page may ask one host for many pictures.
bool ReachesThisMachine(QString host) {
    host = host.toLower();
    while (host.endsWith(QLatin1Char('.'))) host.chop(1);
    if (host.isEmpty()) return true;
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"))) return true;
    const QHostAddress literal(host);
    if (!literal.isNull()) return IsThisMachine(literal);
    if (host == QHostInfo::localHostName().toLower()) return true;

    struct Answer {
        bool local;
        QDeadlineTimer kept;
    };
    static QHash<QString, Answer> answers;
    if (auto it = answers.constFind(host); it != answers.constEnd() && !it->kept.hasExpired()) return it->local;
    const std::optional<QList<QHostAddress>> addresses = Resolve(host, 3000);
    bool local = !addresses.has_value();
    if (addresses)
        for (const QHostAddress& a : *addresses) local = local || IsThisMachine(a);
    if (answers.size() > 256) answers.clear();
    answers.insert(host, Answer{local, QDeadlineTimer(5000)});
    return local;
}

// Whether a browser that shows only what its documents point to beyond this machine may load
// `url`: a document from memory, the network, or what the page holds itself (data:, blob:,
// about:). Files, the program's resources and any other local scheme are refused, and so is
// anything on this machine (ReachesThisMachine), clicked or not: a cell can lay a link over
// the whole preview, so that any click follows it.
bool ConfinedMayLoad(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String(kDocScheme) || scheme == QLatin1String("data") || scheme == QLatin1String("blob") ||
        scheme == QLatin1String("about"))
        return true;
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    return !ReachesThisMachine(url.host());
}

// Refuses, before the engine asks for it, every request of a confined browser's pages for
// something on this machine (a frame, a picture, a style sheet, a navigation, a redirect).
class ConfinedRequests : public QWebEngineUrlRequestInterceptor {
public:
    explicit ConfinedRequests(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (!ConfinedMayLoad(info.requestUrl())) info.block(true);
    }
};

// The view's page. A confined one goes only where the program sends it or the user clicks:
// no redirect of the page's own (a meta refresh), no form, nothing on this machine.
class BrowserPage : public QWebEnginePage {
public:
    BrowserPage(QWebEngineProfile* profile, QObject* parent, bool confined)
        : QWebEnginePage(profile, parent), m_confined(confined) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (!m_confined) return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
        const bool clicked = type == NavigationTypeLinkClicked;
        if (!ConfinedMayLoad(url)) return false;
        // A frame's loads are its page's own, held to the same places as its pictures.
        if (!isMainFrame) return true;
        // The view has no address bar and its page runs no scripts: a typed address is the
        // program's own load (a document from memory, the blank page), a link the user's click,
        // and a step in the history or a reload the program's or the user's (the view's menu).
        return clicked || type == NavigationTypeTyped || type == NavigationTypeBackForward ||
               type == NavigationTypeReload;
    }

private:
    bool m_confined;
};

// The view, whose right-click menu is the control's own: the engine's speaks English only and
// offers saving the page and its source, which have no place in the program.
class BrowserView : public QWebEngineView {
public:
    BrowserView(WebBrowser* owner, QWidget* parent) : QWebEngineView(parent), m_owner(owner) {}

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        const QWebEngineContextMenuRequest* request = lastContextMenuRequest();
        QMenu* menu = m_owner->CreateContextMenu(request ? request->linkUrl() : QUrl(), this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
        event->accept();
    }

private:
    WebBrowser* m_owner;
};

// A menu item's caption with its key beside it, as the desktop writes the key.
QString WithKey(const char* utf8, const QKeySequence& key) {
    return Ui(utf8) + QLatin1Char('\t') + key.toString(QKeySequence::NativeText);
}

}  // namespace

class WebBrowser::Private {
public:
    QWebEngineProfile* profile = nullptr;
    DocumentSchemeHandler* handler = nullptr;
    BrowserPage* page = nullptr;
    bool visible = true;
    bool focused = false;
    bool confined = false;  // shows only what its documents point to (no scripts)
    QUrl documentUrl;  // the last document loaded from memory, empty before the first
};

void WebBrowser::InitializeBeforeApplication() {
    static bool done = false;
    if (done) return;
    done = true;
    // The engine's sandbox does not run for root, and without being told so the engine ends the
    // program at its first page with an English line on standard error only: root (sudo
    // korvane, or a root session's menu) gets the window with the sandbox off, the preview's
    // other guards unchanged.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QWebEngineUrlScheme scheme(kDocScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // A local page: network content can neither load nor link to it. It has no access to
    // the files of this machine: what the page's cells hold must not show them.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

WebBrowser::WebBrowser(bool scripts, QWidget* parent) : QWidget(parent), d(new Private) {
    d->confined = !scripts;
    // An off-the-record profile keeps cookies, cache and history in memory: nothing is written
    // into the user's home folder.
    d->profile = new QWebEngineProfile(this);
    d->handler = new DocumentSchemeHandler(this);
    d->profile->installUrlSchemeHandler(kDocScheme, d->handler);

    QWebEngineSettings* settings = d->profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, scripts);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    if (!scripts) {
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        // The engine would hand a click on a mailto: link, or on any scheme it does not know,
        // to the desktop, which starts the program registered for it.
        settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        // The documents are the user's cells, copied in as markup: they may show what they
        // point to on the network, never a file of this machine.
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        d->profile->setUrlRequestInterceptor(new ConfinedRequests(d->profile));
    }

    m_view = new BrowserView(this, this);
    d->page = new BrowserPage(d->profile, m_view, !scripts);
    m_view->setPage(d->page);
    // The engine draws a page in a widget that renders into a texture, which it adds to the
    // view when the page is first loaded. A window shown without such a widget is destroyed
    // and created anew at that moment to take one, and the new native window loses what the
    // window manager knew of the old one: a window that started maximized turned into a
    // normal one of the maximized size. A hidden widget of that kind, there before the window
    // is first shown, gives the window the surface it needs from the start.
    auto* surface = new QQuickWidget(this);
    surface->setObjectName(QStringLiteral("TextureSurface"));
    surface->setAttribute(Qt::WA_DontShowOnScreen);
    surface->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);

    QWebEnginePage* page = m_view->page();
    connect(page, &QWebEnginePage::loadStarted, this, [this] {
        emit DownloadBegin();
        ReportHistory();
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this] {
        // A document from memory replaces the one before it instead of stacking up: the bytes
        // of older documents are gone, so their history entries could not be shown again.
        if (!d->documentUrl.isEmpty() && m_view->url() == d->documentUrl) m_view->history()->clear();
        ReportHistory();
        emit DownloadComplete();
    });
    connect(page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        ReportHistory();
        // A navigation the page began before the current document was asked for (a click on a
        // link, handled late by a busy renderer) can cancel that document's load and leave the
        // view on the document before it, whose bytes are gone. The current one is asked for
        // again, from the event loop, outside the engine's own notice.
        if (d->documentUrl.isEmpty() || url == d->documentUrl || !IsDocumentAddress(url)) return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (IsDocumentAddress(m_view->url()) && m_view->url() != d->documentUrl) m_view->setUrl(d->documentUrl);
            },
            Qt::QueuedConnection);
    });
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus) return;
        if (info.url().scheme() == QString::fromLatin1(kDocScheme)) return;
        // -3 is the engine's "aborted": another load, a stop or a reload took its place.
        if (info.errorCode() == -3) return;
        emit LoadFailed(info.url());
    });
    // Reported from the event loop, never from inside the engine's own notice: a listener may
    // load the next page at once, which the engine cannot take while it tears the old one down.
    connect(
        page, &QWebEnginePage::renderProcessTerminated, this,
        [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
            if (status != QWebEnginePage::NormalTerminationStatus) emit RendererTerminated();
        },
        Qt::QueuedConnection);
    // Same-document steps (anchors) change the history without a load.
    connect(m_view->pageAction(QWebEnginePage::Back), &QAction::changed, this, &WebBrowser::ReportHistory);
    connect(m_view->pageAction(QWebEnginePage::Forward), &QAction::changed, this,
            &WebBrowser::ReportHistory);

    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        const bool inside = now != nullptr && (now == this || isAncestorOf(now));
        if (inside == d->focused) return;
        d->focused = inside;
        if (inside)
            emit Enter();
        else
            emit Exit();
    });
}

WebBrowser::~WebBrowser() {
    // Tearing down the page may still report a load, a history step or a focus change, which
    // must neither reach this half-destroyed control nor its listeners.
    blockSignals(true);
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(m_view->page(), nullptr, this, nullptr);
    disconnect(m_view->pageAction(QWebEnginePage::Back), nullptr, this, nullptr);
    disconnect(m_view->pageAction(QWebEnginePage::Forward), nullptr, this, nullptr);
    // The page must go before its profile, and the profile before the handler it serves from.
    delete m_view;
    m_view = nullptr;
    delete d->profile;
    delete d->handler;
    delete d;
}

void WebBrowser::Navigate(const QString& url) {
    m_view->setUrl(QUrl::fromUserInput(url));
}

void WebBrowser::GoBack() {
    m_view->back();
}

void WebBrowser::GoForward() {
    m_view->forward();
}

void WebBrowser::Refresh() {
    m_view->reload();
}

void WebBrowser::LoadDocument(const QByteArray& html) {
    QUrl url;
    url.setScheme(QString::fromLatin1(kDocScheme));
    url.setHost(kDocHost);
    url.setPath(QLatin1Char('/') + QString::number(++s_documentNumber));
    d->documentUrl = url;
    d->handler->SetDocument(url, html);
    m_view->setUrl(url);
}

QMenu* WebBrowser::CreateContextMenu(const QUrl& link, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("BrowserContextMenu"));
    QWebEngineHistory* history = m_view->history();
    const auto add = [menu](const QString& text, const char* name, bool enabled) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setEnabled(enabled);
        return action;
    };
    connect(add(Ui("戻る(&B)"), "Back", history->canGoBack()), &QAction::triggered, this, &WebBrowser::GoBack);
    connect(add(Ui("進む(&F)"), "Forward", history->canGoForward()), &QAction::triggered, this,
            &WebBrowser::GoForward);
    // A browser confined to its documents (the preview) shows the code view's page, which it
    // has already; and the engine refuses to reload a page one of them linked to.
    if (!d->confined)
        connect(add(Ui("再読込(&R)"), "Reload", !m_view->url().isEmpty()), &QAction::triggered, this,
                &WebBrowser::Refresh);
    menu->addSeparator();
    if (link.isValid()) {
        connect(add(Ui("リンクのアドレスをコピー(&L)"), "CopyLink", true), &QAction::triggered, this, [link] {
            auto* copied = new QMimeData;
            copied->setText(link.toString());
            copied->setUrls({link});
            QApplication::clipboard()->setMimeData(copied);
        });
    }
    connect(add(WithKey("コピー(&C)", QKeySequence::Copy), "Copy", m_view->hasSelection()), &QAction::triggered, this,
            [this] { m_view->triggerPageAction(QWebEnginePage::Copy); });
    connect(add(WithKey("全て選択(&A)", QKeySequence::SelectAll), "SelectAll", true), &QAction::triggered, this,
            [this] { m_view->triggerPageAction(QWebEnginePage::SelectAll); });
    return menu;
}

void WebBrowser::ShowHtml(const QString& html, const QUrl& base) {
    m_view->setHtml(html, base);
}

void WebBrowser::SetBrowserVisible(bool visible) {
    d->visible = visible;
    m_view->setVisible(visible);
}

bool WebBrowser::BrowserVisible() const {
    return d->visible;
}

void WebBrowser::ReportHistory() {
    QWebEngineHistory* history = m_view->history();
    emit CommandStateChange(BrowserCommand::Forward, history->canGoForward());
    emit CommandStateChange(BrowserCommand::Back, history->canGoBack());
}

}  // namespace korvane
