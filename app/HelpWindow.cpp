/*
 * Shows the HTML help pages of one folder, with a contents list that both drives the browser and
 * follows it. findPages() picks the folder, showFor() finds or makes the parent's window for it,
 * and the constructor connects the widgets before it fills the list and loads the first page. Each
 * list row carries its page's file name under Qt::UserRole, and loading, row tracking and search
 * work from that name.
 */
#include "app/HelpWindow.h"

#include "app/Help.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QShortcut>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace mirava {

namespace {

// The help folder's table of contents, as the help compiler reads it.
const QString kContentsFile = QStringLiteral("toc.hhc");
// A table of contents is a few kilobytes; anything far larger is not ours.
constexpr qint64 kMaxContentsBytes = 1 << 20;
// A page longer than 4 MiB is searched only up to this length; showing it is not limited.
constexpr qint64 kMaxPageBytes = 4 << 20;

// Reads at most limit bytes. A missing or unreadable file gives the same empty string as an empty
// one, so callers need no error path.
QString readSmallFile(const QString& path, qint64 limit) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.read(limit));
}

} // namespace

QString HelpWindow::findPages(const QString& programDir, const QString& language) {
    QStringList subfolders;
    if (!language.isEmpty() && language != QLatin1String("ja")) subfolders << help::kHtmlFolder + u'/' + language;
    subfolders << help::kHtmlFolder;
    // The language is the outer loop: with "en", help/en in the second folder is preferred to help
    // in the first. The Japanese pages come last, as the fallback.
    for (const QString& sub : subfolders)
        for (const QString& folder : help::searchFolders(programDir)) {
            const QDir dir(QDir(folder).filePath(sub));
            if (QFileInfo(dir.filePath(help::kHtmlIndex)).isFile()) return dir.absolutePath();
        }
    return {};
}

// The window is a direct child of parent, so findChild finds it again and no pointer has to be
// kept. Closing only hides it; a later call shows the same window with its page and history.
HelpWindow* HelpWindow::showFor(QWidget& parent, const QString& folder) {
    auto* window = parent.findChild<HelpWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (window && window->folder() != folder) {
        // A window keeps its folder for life, so other pages need a new window. Pointers from
        // earlier calls are dead after this.
        delete window;
        window = nullptr;
    }
    if (!window) window = new HelpWindow(folder, &parent);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

HelpWindow::HelpWindow(const QString& folder, QWidget* parent)
    : QWidget(parent, Qt::Window), m_folder(folder), m_contents(new QListWidget(this)),
      m_browser(new QTextBrowser(this)), m_searchEdit(new QLineEdit(this)), m_searchResult(new QLabel(this)),
      m_backButton(new QToolButton(this)),
      m_forwardButton(new QToolButton(this)), m_homeButton(new QToolButton(this)) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QCoreApplication::translate("HelpWindow", "Mirava ヘルプ"));
    resize(900, 640);

    m_backButton->setObjectName(QStringLiteral("HelpBackButton"));
    m_backButton->setText(QCoreApplication::translate("HelpWindow", "戻る"));
    m_backButton->setShortcut(QKeySequence::Back);
    m_forwardButton->setObjectName(QStringLiteral("HelpForwardButton"));
    m_forwardButton->setText(QCoreApplication::translate("HelpWindow", "進む"));
    m_forwardButton->setShortcut(QKeySequence::Forward);
    m_homeButton->setObjectName(QStringLiteral("HelpHomeButton"));
    m_homeButton->setText(QCoreApplication::translate("HelpWindow", "目次"));
    m_searchEdit->setObjectName(QStringLiteral("HelpSearchEdit"));
    m_searchEdit->setPlaceholderText(QCoreApplication::translate("HelpWindow", "ヘルプを検索"));
    m_searchEdit->setClearButtonEnabled(true);
    m_searchResult->setObjectName(QStringLiteral("HelpSearchResult"));
    m_searchResult->hide();
    m_contents->setObjectName(QStringLiteral("HelpContents"));
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    // Links to the web leave the program for the browser; the pages themselves stay here.
    m_browser->setOpenExternalLinks(true);
    m_browser->setSearchPaths({m_folder});

    auto* bar = new QHBoxLayout;
    bar->addWidget(m_backButton);
    bar->addWidget(m_forwardButton);
    bar->addWidget(m_homeButton);
    bar->addStretch();
    bar->addWidget(m_searchResult);
    bar->addWidget(m_searchEdit, 1);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(m_contents);
    splitter->addWidget(m_browser);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 680});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(splitter, 1);

    m_backButton->setEnabled(false);
    m_forwardButton->setEnabled(false);
    connect(m_backButton, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forwardButton, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_homeButton, &QToolButton::clicked, this, [this] { showPage(help::kHtmlIndex); });
    connect(m_browser, &QTextBrowser::backwardAvailable, m_backButton, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forwardButton, &QToolButton::setEnabled);
    connect(m_contents, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { showPage(item->data(Qt::UserRole).toString()); });
    connect(m_contents, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { showPage(item->data(Qt::UserRole).toString()); });
    connect(m_searchEdit, &QLineEdit::returnPressed, this, [this] { search(m_searchEdit->text()); });
    connect(m_searchEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty()) search({});
    });
    // The contents follow the page shown, also when it was reached by a link or by back/forward.
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) {
        // fileName() leaves out the fragment, so a link to connect.html#usb still selects the row
        // of connect.html. A page that is not listed leaves the row as it was.
        const QString page = url.fileName();
        for (int i = 0; i < m_contents->count(); ++i)
            if (m_contents->item(i)->data(Qt::UserRole).toString() == page) {
                const QSignalBlocker block(m_contents);
                m_contents->setCurrentRow(i);
            }
    });

    // Runs after the connections, and the list is filled before the page loads: the first
    // sourceChanged then finds the row of index.html to select.
    readContents();
    showPage(help::kHtmlIndex);
}

void HelpWindow::readContents() {
    m_contents->clear();
    const QString toc = readSmallFile(QDir(m_folder).filePath(kContentsFile), kMaxContentsBytes);
    // A title must be followed directly by its Local value, so a heading without a page makes no
    // row. Local may hold no slash or backslash, which keeps the rows to files directly in the
    // folder: "connect.html" is taken, "sub/connect.html" is skipped.
    static const QRegularExpression entry(
        QStringLiteral(R"re(<param\s+name="Name"\s+value="([^"]*)">\s*<param\s+name="Local"\s+value="([^"/\\]+)">)re"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = entry.globalMatch(toc); it.hasNext();) {
        const auto m = it.next();
        auto* item = new QListWidgetItem(m.captured(1), m_contents);
        item->setData(Qt::UserRole, m.captured(2));
    }
    // Without a usable table the list still gets one row, so the first page stays reachable and
    // search() has a page to look in.
    if (m_contents->count() == 0) {
        auto* item = new QListWidgetItem(QCoreApplication::translate("HelpWindow", "目次"), m_contents);
        item->setData(Qt::UserRole, help::kHtmlIndex);
    }
}

// The shortcut and its connection end with window; owner is held by reference and must live as
// long as they do. A new help window loads the first page before the requested one, so Back leads
// there.
void HelpWindow::addPageKey(QWidget& window, QWidget& owner, const QString& page,
                            std::function<QString()> folder) {
    auto* key = new QShortcut(QKeySequence::HelpContents, &window);
    QObject::connect(key, &QShortcut::activated, &window, [&owner, page, folder = std::move(folder)] {
        const QString pages = folder();
        if (pages.isEmpty()) return;
        showFor(owner, pages)->showPage(page);
    });
}

QString HelpWindow::currentPage() const {
    return m_browser->source().fileName();
}

void HelpWindow::showPage(const QString& fileName) {
    // The name becomes a file path, not a URL: a "#" in it counts as part of the file name, so no
    // fragment can be passed.
    m_browser->setSource(QUrl::fromLocalFile(QDir(m_folder).filePath(fileName)));
}

// For a non-empty text, reads and converts the listed pages anew at each call, including rows
// hidden by an earlier search. The match is on the page's plain text, not its markup, or on the
// row's title.
QStringList HelpWindow::search(const QString& text) {
    QStringList found;
    const QString wanted = text.trimmed();
    for (int i = 0; i < m_contents->count(); ++i) {
        QListWidgetItem* item = m_contents->item(i);
        bool holds = true;
        if (!wanted.isEmpty()) {
            QTextDocument page;
            page.setHtml(readSmallFile(QDir(m_folder).filePath(item->data(Qt::UserRole).toString()), kMaxPageBytes));
            holds = page.toPlainText().contains(wanted, Qt::CaseInsensitive) ||
                    item->text().contains(wanted, Qt::CaseInsensitive);
        }
        item->setHidden(!holds);
        if (holds) found << item->data(Qt::UserRole).toString();
    }
    m_searchResult->setVisible(!wanted.isEmpty() && found.isEmpty());
    m_searchResult->setText(
        found.isEmpty() && !wanted.isEmpty()
            ? QCoreApplication::translate("HelpWindow", "「%1」を含むページはありません").arg(wanted)
            : QString());
    if (!wanted.isEmpty() && !found.isEmpty()) {
        if (currentPage() != found.first()) showPage(found.first());
        // Marks the first place from the top of the page.
        m_browser->moveCursor(QTextCursor::Start);
        // When only the title matched, the page may not hold the text, and then nothing is marked.
        m_browser->find(wanted);
    }
    return found;
}

} // namespace mirava
