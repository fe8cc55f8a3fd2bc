/*
 * Qt widget for the explorer page: a stacked layout switches between the explorer itself, a
 * scanning view that can cancel, and a placeholder offering a first scan. The page observes the
 * model and rebuilds through refresh(), which updates the breadcrumb, reuses or replaces the map
 * for the chosen mode, and refills the header and child list only when the folder or its size
 * changed. Context menus are built from Explorer::menu once the cleaner's refusal checks have
 * answered from a worker, and confirmed actions reach the model through weak references.
 */
#include "ui/pages/ExplorerPage.hpp"
#include "ui/controls/PageScroll.hpp"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "Support.hpp"
#include "clean/Cleaner.hpp"
#include "desktop/Desktop.hpp"
#include "platform/Platform.hpp"
#include "text/Localization.hpp"
#include "ui/controls/Divider.hpp"
#include "ui/controls/IconButton.hpp"
#include "ui/controls/MonoButton.hpp"
#include "ui/controls/MonoSegments.hpp"
#include "ui/controls/MonoSurface.hpp"
#include "ui/controls/ScanningView.hpp"
#include "ui/controls/SymbolView.hpp"
#include "ui/controls/TextLabel.hpp"
#include "ui/pages/ExplorerBreadcrumb.hpp"
#include "ui/pages/ExplorerChildList.hpp"
#include "ui/pages/ExplorerMaps.hpp"
#include "ui/theme/QtTheme.hpp"
#include "ui/theme/Typography.hpp"

namespace {
// Fixed width of the side column that holds the header and the child list.
constexpr int childListWidth = 350;
// Margin on every side of the map.
constexpr int mapPadding = 14;

QString text(const std::string& value) { return shownText(value); }
/// Menu texts keep a literal "&".
QString menuText(const std::string& value) { return text(value).replace("&", "&&"); }

/// The folder as a node that keeps its scan alive.
NodeRef folderOf(const std::shared_ptr<const ScanResult>& scan, const FileNode* node) {
    // Null for a missing scan or node; otherwise the reference shares ownership of the scan, so
    // the node pointer stays valid while a row, map or menu action holds it.
    if (!scan || !node) return nullptr;
    return NodeRef(scan, node);
}
}  // namespace

ExplorerPage::ExplorerPage(const PageContext& context, QWidget* parent)
    : QWidget(parent), model(context.model), present(context.confirm) {
    // Stack order: explorer, scanning, placeholder; refresh() picks the page by widget, not by
    // index.
    states = new QStackedLayout(this);
    explorer = buildExplorer();
    // The cancel button holds only a weak reference, so a cancel after the model is gone does
    // nothing.
    scanning = new ScanningView([weak = std::weak_ptr<AppModel>(model)] {
        if (auto m = weak.lock()) m->cancelScan();
    });
    placeholder = buildPlaceholder();
    states->addWidget(explorer);
    states->addWidget(scanning);
    states->addWidget(placeholder);
    using Change = AppModel::Change;
    // Any of these changes runs a full refresh; refresh() itself skips the list when nothing it
    // shows has changed. The observation taken here is dropped in the destructor.
    observation = model->observe([this] { refresh(); }, Change::scan | Change::scanProgress | Change::explorer |
                                                            Change::cleaning | Change::backups);
    refresh();
}

ExplorerPage::~ExplorerPage() { model->unobserve(observation); }

std::string ExplorerPage::storedMode() {
    const auto stored = UserDefaults::value(std::string(ExplorerModes::settingKey));
    // A stored value of another type comes back as "", so shown() falls back to the Voronoi map
    // while the segments show no selection.
    if (stored && stored->is_string()) return stored->get<std::string>();
    if (stored) return "";  // a value of another type names no mode
    // With nothing stored, the Voronoi map is the default.
    return std::string(ExplorerModes::rawValue(ExplorerMode::voronoi));
}

// Can throw when the setting cannot be written; selectMode catches that.
void ExplorerPage::storeMode(const std::string& raw) { UserDefaults::set(std::string(ExplorerModes::settingKey), raw); }

QWidget* ExplorerPage::buildPlaceholder() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    column->addWidget(new SymbolView("square.grid.3x3.topleft.filled", Foreground::secondary(), 34), 0,
                      Qt::AlignHCenter);
    column->addWidget(
        textLabel(text(L("还没有扫描结果")), Typography::font(TextStyle::title2, QFont::Bold), Foreground::primary()),
        0, Qt::AlignHCenter);
    auto* start = new MonoButton(text(L("开始扫描")));
    connect(start, &QAbstractButton::clicked, this, [this] { model->rescan(); });
    column->addWidget(start, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

// Top row: the breadcrumb in a borderless sideways scroller beside the mode segments; below it the
// map box and a fixed-width side column with header, child list and empty label. The members set
// here are the widgets refresh() updates.
QWidget* ExplorerPage::buildExplorer() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->setContentsMargins(0, 0, 14, 0);
    crumbs = new ExplorerBreadcrumb([this](const std::string& path) { open(path); });
    // A deep folder scrolls sideways, without scroll bars, and shows its end.
    crumbScroll = new QScrollArea;
    crumbScroll->setFrameShape(QFrame::NoFrame);
    crumbScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    crumbScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    crumbScroll->setWidgetResizable(true);
    crumbScroll->setWidget(crumbs);
    // The frames around the breadcrumb and the list only scroll what they
    // hold; the focus and a reader go to the breadcrumb and the list.
    crumbScroll->setFocusPolicy(Qt::NoFocus);
    crumbScroll->viewport()->setAutoFillBackground(false);
    // Fixed to the breadcrumb's own height, so the scroller never adds height for its hidden
    // scroll bars.
    crumbScroll->setFixedHeight(crumbs->sizeHint().height());
    top->addWidget(crumbScroll, 1);
    std::vector<MonoSegments::Option> options;
    for (ExplorerMode mode : ExplorerModes::all())
        options.push_back({text(std::string(ExplorerModes::rawValue(mode))), text(ExplorerModes::label(mode))});
    segments = new MonoSegments(options, text(currentMode()));
    connect(segments, &MonoSegments::selectionChanged, this, &ExplorerPage::selectMode);
    top->addWidget(segments, 0, Qt::AlignVCenter);
    column->addLayout(top);
    column->addWidget(new Divider(Qt::Horizontal));

    auto* main = new QHBoxLayout;
    main->setSpacing(0);
    mapBox = new QVBoxLayout;
    mapBox->setContentsMargins(mapPadding, mapPadding, mapPadding, mapPadding);
    main->addLayout(mapBox, 1);
    main->addWidget(new Divider(Qt::Vertical));

    auto* side = new QWidget;
    side->setFixedWidth(childListWidth);
    auto* sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    sideColumn->setSpacing(0);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(14, 10, 14, 10);
    header = textLabel(QString(), Typography::font(TextStyle::callout, QFont::Bold), Foreground::primary());
    headerRow->addWidget(header, 1);
    headerRow->addWidget(new IconButton("folder", text(L("在文件管理器中显示")), [this] {
        // Reveals the model's explorer folder at the moment of the click, not the one shown when
        // the page was built.
        if (const FileNode* node = model->explorerNode()) Desktop::reveal(node->path, Desktop::noticeOn(model));
    }));
    sideColumn->addLayout(headerRow);
    sideColumn->addWidget(new Divider(Qt::Horizontal));

    list = new ExplorerChildList;
    list->onActivate = [this](const NodeRef& child) { activate(child); };
    list->onMenu = [this](const NodeRef& child, const QPoint& at) { showMenu(child, at); };
    list->onBack = [this] { openParent(); };
    scroller = new QScrollArea;
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    scroller->setWidget(list);
    scroller->setFocusPolicy(Qt::NoFocus);
    // The keyboard's current row is scrolled into view, with the list's padding.
    connect(list, &ExplorerChildList::currentRowMoved, this, [this](const QRect& row) {
        scroller->ensureVisible(row.center().x(), row.center().y(), 0, row.height() / 2 + 6);
    });
    scroller->viewport()->setAutoFillBackground(false);
    attachOverlayIndicator(scroller);
    list->setAutoFillBackground(false);
    sideColumn->addWidget(scroller, 1);
    // The empty label and the list's scroller share the column; refresh() shows exactly one of
    // them.
    empty = textLabel(text(L("这里没有超过 1 MB 的项目")), Typography::font(TextStyle::body), Foreground::secondary());
    empty->setAlignment(Qt::AlignCenter);
    sideColumn->addWidget(empty, 1);
    main->addWidget(side);
    column->addLayout(main, 1);
    return page;
}

void ExplorerPage::showEvent(QShowEvent* event) {
    // The stored mode may have been changed elsewhere (the snapshot writes it).
    refresh();
    QWidget::showEvent(event);
}

void ExplorerPage::refresh() {
    const auto& scan = model->scan();
    if (!scan) {
        // Without a scan the scanning view shows while a scan runs, the placeholder otherwise; its
        // progress is set either way.
        states->setCurrentWidget(model->isScanning() ? static_cast<QWidget*>(scanning) : placeholder);
        scanning->setProgress(model->scanProgress());
        return;
    }
    states->setCurrentWidget(explorer);
    const NodeRef folder = folderOf(scan, model->explorerNode());
    // The breadcrumb is rebuilt only when its last crumb's path differs from the folder.
    if (crumbs->crumbs().empty() || crumbs->crumbs().back().path != folder->path) {
        crumbs->setPath(scan->root.path, folder->path);
        // A minimum width of its full hint makes the scroller, not the breadcrumb, take the
        // overflow.
        crumbs->setMinimumWidth(crumbs->sizeHint().width());
        // The scroll to the far end waits one turn of the event loop, so the bar's maximum already
        // reflects the new width; tying it to crumbScroll drops it if the scroller goes first.
        QTimer::singleShot(0, crumbScroll,
                           [bar = crumbScroll->horizontalScrollBar()] { bar->setValue(bar->maximum()); });
    }
    // The map is refreshed every time, before the early return, so a mode change or a new folder
    // reaches it even when the list is unchanged.
    refreshMap(folder);
    // A key such as "/Users/a/Docs|52428800": a clean that shrinks the folder changes its size and
    // so refills the list within the same scan; a new scan object refills it too.
    const std::string key = folder->path + "|" + std::to_string(folder->size);
    if (scan == shownScan && key == shownKey) return;
    shownScan = scan;
    shownKey = key;
    header->setText(text(Explorer::header(*folder)));
    list->setFolder(folder);
    // The visibility switch follows the rows the list actually built, not the node's child count.
    const bool none = list->rows().empty();
    scroller->setVisible(!none);
    empty->setVisible(none);
}

void ExplorerPage::refreshMap(const NodeRef& folder) {
    const std::string stored = currentMode();
    // The segments select the stored value only when it names a mode; otherwise none is selected
    // while the Voronoi map shows.
    segments->setSelection(ExplorerModes::fromRaw(stored) ? text(stored) : QString());
    const std::string mode(ExplorerModes::rawValue(ExplorerModes::shown(stored)));
    // Same mode as the current map: the map is only pointed at the folder.
    if (map && mode == mapMode) {
        showOnMap(folder);
        return;
    }
    if (map) {
        mapBox->removeWidget(map);
        // deleteLater defers the old map's deletion until control returns to the event loop.
        map->deleteLater();
    }
    MapKeyActions keys{[this](const NodeRef& opened) { open(opened->path); }, [this] { openParent(); },
                       [this](const NodeRef& item, const QPoint& at) { showMenu(item, at); }};
    // The new map gets key actions for opening, going up and the menu; its show function becomes
    // showOnMap for later folder changes.
    const ExplorerMap made = makeExplorerMap(ExplorerModes::shown(stored), folder, std::move(keys));
    map = made.widget;
    showOnMap = made.show;
    mapMode = mode;
    mapBox->addWidget(map);
}

// An unsaved choice wins over the setting, so a mode that could not be stored still shows on this
// page until a later store succeeds and clears it.
std::string ExplorerPage::currentMode() const { return unsavedMode.value_or(storedMode()); }

void ExplorerPage::selectMode(const QString& raw) {
    try {
        storeMode(raw.toStdString());
        unsavedMode.reset();
    } catch (const std::exception& error) {
        // On a failed store the choice is kept in memory and a notice says why.
        unsavedMode = raw.toStdString();
        model->notify(L("无法保存设置:%@", std::string(error.what())), true);
    }
    // Without a scan nothing is rebuilt now; refresh() builds the map when a scan arrives.
    if (model->scan()) refreshMap(folderOf(model->scan(), model->explorerNode()));
}

void ExplorerPage::open(const std::string& path) { model->setExplorerPath(path); }

void ExplorerPage::openParent() {
    // Does nothing when the breadcrumb reports it cannot go back.
    if (crumbs->canGoBack()) crumbs->activate(0);
}

void ExplorerPage::showMenu(const NodeRef& child, const QPoint& at) {
    // The cleaner's checks look at the trash folders of every mounted file
    // system, a sleeping disk or a lost network share among them: they run
    // away from the window, and the menu opens when they answer. One check
    // at a time, so a hung one holds one worker rather than piling up; of
    // the menus asked for meanwhile, the newest is checked after it.
    if (menuChecking) {
        // A newer request replaces a waiting one; only the latest node and position are kept.
        menuWanted = MenuRequest{child, at};
        return;
    }
    menuChecking = true;
    Dispatcher& dispatcher = model->dispatcher();
    // The page is held by QPointer, so a reply arriving after the page is destroyed is dropped;
    // the dispatcher is captured by reference and has to outlive the job.
    model->executor().submit(Priority::userInitiated, [&dispatcher, page = QPointer<ExplorerPage>(this), child, at] {
        MenuRefusals refusals = MenuRefusals::of(child->path);
        dispatcher.post([page, child, at, refusals = std::move(refusals)] {
            if (page) page->menuChecked(child, at, refusals);
        });
    });
}

void ExplorerPage::menuChecked(const NodeRef& child, const QPoint& at, const MenuRefusals& refusals) {
    menuChecking = false;
    // A request that arrived while checking wins: this result is discarded and the newest request
    // is checked afresh, so a menu for an older click never opens.
    if (auto wanted = std::exchange(menuWanted, std::nullopt)) return showMenu(wanted->child, wanted->at);
    QMenu* menu = makeMenu(child, refusals);
    // popup() returns at once; the menu deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
}

void ExplorerPage::activate(const NodeRef& child) {
    // Folders open in place; files are revealed in the file manager, with any notice going to the
    // model.
    if (child->isDirectory)
        open(child->path);
    else
        Desktop::reveal(child->path, Desktop::noticeOn(model));
}

ExplorerActions ExplorerPage::actions() const {
    // Through a weak reference: a confirmation that lands after the model is gone does nothing.
    std::weak_ptr<AppModel> weak = model;
    return {[weak](const std::vector<std::string>& paths, const Cleaner::ShownItems& shown) {
                if (auto m = weak.lock()) m->trash(paths, shown);
            },
            [weak](const std::vector<std::string>& paths, const std::string& key) {
                if (auto m = weak.lock()) m->evict(paths, key);
            },
            [weak](const std::string& path, const BackupDestination& destination) {
                if (auto m = weak.lock()) m->backup(path, destination);
            },
            [weak](const std::string& path, const BackupDestination& destination) {
                if (auto m = weak.lock()) m->offload(path, destination);
            }};
}

ExplorerPage::MenuRefusals ExplorerPage::MenuRefusals::of(const std::string& path) {
    // All three cleaner checks run here, on the worker: the refusal to trash, the refusal of the
    // place for archiving, and the shown item askTrash passes on.
    return {Cleaner::refusal(path), Cleaner::refusalOfPlace(path), Cleaner::shownItem(path)};
}

QMenu* ExplorerPage::makeMenu(const NodeRef& child, const MenuRefusals& refusals) {
    auto* menu = new QMenu(this);
    monoSurface(menu, Theme::raised);
    // A disabled entry says why in its tooltip.
    menu->setToolTipsVisible(true);
    // The busy flag is read when the menu is built, not when the check began, so a clean that
    // started meanwhile still disables the moves.
    const ExplorerMenuState state{Paths::home(), refusals.trash, model->busySuggestion().has_value(),
                                  model->availableDestinations(), refusals.archive};
    const bool inICloud = Explorer::isInICloud(child->path, state.home);
    using Kind = ExplorerMenuEntry::Kind;
    for (const ExplorerMenuEntry& entry : Explorer::menu(*child, state)) {
        if (entry.kind == Kind::divider) {
            menu->addSeparator();
            continue;
        }
        // Backup and archive become submenus, one action per destination; a refusal disables the
        // whole submenu and puts the reason in its tooltip.
        if (entry.kind == Kind::backupTo || entry.kind == Kind::offloadTo) {
            QMenu* sub = menu->addMenu(menuText(entry.title));
            monoSurface(sub, Theme::raised);
            sub->menuAction()->setEnabled(entry.enabled);
            sub->menuAction()->setToolTip(QString::fromStdString(entry.reason));
            for (const BackupDestination& destination : entry.destinations) {
                QAction* action = sub->addAction(menuText(destination.name));
                // A backup starts at once; archiving first asks for a confirmation, and without a
                // presenter nothing happens.
                connect(action, &QAction::triggered, this, [this, child, destination, kind = entry.kind] {
                    const ExplorerActions hooks = actions();
                    if (kind == Kind::backupTo) {
                        if (hooks.backup) hooks.backup(child->path, destination);
                    } else if (present) {
                        present(Explorer::askOffload(*child, destination, hooks));
                    }
                });
            }
            continue;
        }
        QAction* action = menu->addAction(menuText(entry.title));
        action->setEnabled(entry.enabled);
        action->setToolTip(QString::fromStdString(entry.reason));
        // Each action captures the node, keeping its scan alive, with the iCloud verdict and the
        // shown item computed when the menu was made; actions() is called at trigger time for
        // fresh weak closures.
        connect(action, &QAction::triggered, this, [this, child, inICloud, kind = entry.kind, shown = refusals.shown] {
            switch (kind) {
            case Kind::open: open(child->path); break;
            case Kind::reveal: Desktop::reveal(child->path, Desktop::noticeOn(model)); break;
            case Kind::copyPath: Desktop::copy(child->path); break;
            case Kind::evict:
                if (present) present(Explorer::askEvict(*child, actions()));
                break;
            case Kind::trash:
                if (present) present(Explorer::askTrash(*child, inICloud, actions(), shown));
                break;
            // Dividers and submenu kinds never reach here; they were handled above.
            default: break;
            }
        });
    }
    return menu;
}
