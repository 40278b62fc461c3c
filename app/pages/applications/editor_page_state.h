#pragma once

// The editor of an application's profile (name and description) or of its two-level service
// menu: one save sends the whole record with the version loaded, in either mode. Menu changes
// stay local until saved; the entry and group-name dialogs are states the page shows while the
// editor holds them.

#include "core/json/json.h"
#include "pages/applications/application_state.h"

#include <QList>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>



namespace velmora {

class EmbeddedPage;

// A choice of the entry dialog's type selector.
class MenuTypeChoice {
    Q_GADGET
    QML_VALUE_TYPE(menuTypeChoice)
    Q_PROPERTY(QString value MEMBER value CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(bool enabled MEMBER enabled CONSTANT)
public:
    QString value, label;
    bool enabled = true;
    bool operator==(const MenuTypeChoice &) const = default;
};

// One line of the menu structure: an entry's card head (kind 0), one of its submenus (1), or
// the "添加子菜单" button under it (2).
class MenuRowValue {
    Q_GADGET
    QML_VALUE_TYPE(menuRow)
    Q_PROPERTY(int kind MEMBER kind CONSTANT)
    Q_PROPERTY(int index MEMBER index CONSTANT)
    Q_PROPERTY(int sub MEMBER sub CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString subtitle MEMBER subtitle CONSTANT)
    Q_PROPERTY(bool group MEMBER group CONSTANT)
public:
    int kind = 0, index = 0, sub = -1;
    QString title, subtitle;
    bool group = false;
    bool operator==(const MenuRowValue &) const = default;
};

// "一级菜单" / "子菜单": the entry's title, type and content; closes with all three.
class MenuItemDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the menu editor")
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString nameLabel READ nameLabel CONSTANT)
    Q_PROPERTY(int nameMax READ nameMax CONSTANT)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY changed)
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY changed)
    Q_PROPERTY(QList<velmora::MenuTypeChoice> choices READ choices CONSTANT)
    // The field (or note) the chosen type shows: "" none, "note", "text", "url", "application".
    Q_PROPERTY(QString field READ field NOTIFY changed)
    Q_PROPERTY(QString fieldLabel READ fieldLabel NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    // The checks' texts after "保存" was pressed, empty while they pass.
    Q_PROPERTY(QString titleError READ titleError NOTIFY changed)
    Q_PROPERTY(QString contentError READ contentError NOTIFY changed)
public:
    MenuItemDialogState(std::optional<Json> entry, bool firstLevel, bool hasShop, QObject *parent);

    QString heading() const;
    QString nameLabel() const;
    int nameMax() const;
    QString title() const { return m_title; }
    void setTitle(const QString &text);
    QString type() const { return m_type; }
    void setType(const QString &type);
    QString content() const { return m_content; }
    void setContent(const QString &text);
    QList<MenuTypeChoice> choices() const;
    QString field() const;
    QString fieldLabel() const;
    QString note() const;
    QString titleError() const { return m_titleError; }
    QString contentError() const { return m_contentError; }
    // {title, type, content} as saved: trimmed, no content for "posts" and "shop".
    Json result() const;

    // Runs the checks and closes with the entry when they pass (a shop without a shop stays).
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();
    void finished(bool saved);

private:
    bool m_firstLevel;
    bool m_hasShop;
    QString m_title, m_type, m_content;
    QString m_titleError, m_contentError;
    bool m_done = false;
};

// "菜单名称": a group's title.
class GroupNameDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the menu editor")
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
public:
    GroupNameDialogState(QString text, QObject *parent);
    QString text() const { return m_text; }
    void setText(const QString &text);
    bool valid() const { return !m_text.trimmed().isEmpty(); }
    // Nothing while the trimmed text is empty.
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();
    void finished(bool saved);

private:
    QString m_text;
    bool m_done = false;
};

class EditorState : public velmora::ApplicationState, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString manageId READ manageId WRITE setManageId NOTIFY changed)
    Q_PROPERTY(bool menuMode READ menuMode WRITE setMenuMode NOTIFY changed)
    Q_PROPERTY(bool embedded READ embedded NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool canEdit READ canEdit NOTIFY changed)
    Q_PROPERTY(bool nameLocked READ nameLocked NOTIFY changed)
    Q_PROPERTY(bool hasShop READ hasShop NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY fieldsChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY fieldsChanged)
    Q_PROPERTY(QString nameError READ nameError NOTIFY fieldsChanged)
    // Not busy and no command pending: the editing controls.
    Q_PROPERTY(bool controlsEnabled READ controlsEnabled NOTIFY changed)
    Q_PROPERTY(bool saveEnabled READ saveEnabled NOTIFY changed)
    Q_PROPERTY(bool canRefresh READ canRefresh NOTIFY changed)
    Q_PROPERTY(QString menuHeader READ menuHeader NOTIFY menusChanged)
    Q_PROPERTY(bool canAddMenu READ canAddMenu NOTIFY menusChanged)
    Q_PROPERTY(QList<velmora::MenuRowValue> rows READ rows NOTIFY menusChanged)
    Q_PROPERTY(velmora::MenuItemDialogState *menuDialog READ menuDialog NOTIFY dialogsChanged)
    Q_PROPERTY(velmora::GroupNameDialogState *groupDialog READ groupDialog NOTIFY dialogsChanged)
public:
    explicit EditorState(QObject *parent = nullptr);
    explicit EditorState(ProviderContainer &container, QObject *parent = nullptr);
    ~EditorState() override;

    void classBegin() override {}
    void componentComplete() override { start(); }
    void start();

    QString manageId() const { return m_id; }
    void setManageId(const QString &id);
    bool menuMode() const { return m_menuMode; }
    void setMenuMode(bool on);
    // The page inside the workbench's pane: after a save it reloads and tells the pane.
    Q_INVOKABLE void attach(QQuickItem *view);
    void setEmbedding(EmbeddedPage *embedding);
    bool embedded() const;
    bool loading() const { return m_loading; }
    bool canEdit() const { return m_canEdit; }
    bool nameLocked() const { return m_nameLocked; }
    bool hasShop() const { return m_hasShop; }
    QString name() const { return m_name; }
    void setName(const QString &text);
    QString description() const { return m_description; }
    void setDescription(const QString &text);
    QString nameError() const { return m_nameError; }
    bool controlsEnabled() const { return !running(); }
    bool saveEnabled() const { return !running() && !m_loading; }
    bool canRefresh() const { return !running() && !m_loading; }
    QString menuHeader() const;
    bool canAddMenu() const;
    QList<MenuRowValue> rows() const;
    const std::vector<Json> &menus() const { return m_menus; }
    std::int64_t version() const { return m_version; }
    MenuItemDialogState *menuDialog() const { return m_menuDialog; }
    GroupNameDialogState *groupDialog() const { return m_groupDialog; }

    Q_INVOKABLE void load();
    Q_INVOKABLE void save();
    // The menu operations; an index of -1 adds a first-level entry.
    Q_INVOKABLE void editLeaf(int index);
    Q_INVOKABLE void removeMenu(int index);
    Q_INVOKABLE void renameGroup(int index);
    Q_INVOKABLE void addSubmenu(int index);
    Q_INVOKABLE void editSubmenu(int index, int sub);
    Q_INVOKABLE void removeSubmenu(int index, int sub);

    QCoro::Task<> doLoad();
    QCoro::Task<> doSave();
    QCoro::Task<> doEditLeaf(int index);
    QCoro::Task<> doRenameGroup(int index);
    QCoro::Task<> doAddSubmenu(int index);
    QCoro::Task<> doEditSubmenu(int index, int sub);
    QCoro::Task<> doRemoveSubmenu(int index, int sub);

Q_SIGNALS:
    void changed();
    void fieldsChanged();
    void menusChanged();
    void dialogsChanged();

private:
    // Opens the entry dialog; none when it was dismissed or the editor is gone.
    QCoro::Task<std::optional<Json>> askEntry(std::optional<Json> entry, bool firstLevel);
    QCoro::Task<std::optional<QString>> askGroupName(QString title);
    bool editable() const { return m_canEdit && !running(); }
    void setMenus(std::vector<Json> menus);

    QString m_id;
    bool m_menuMode = false;
    bool m_started = false;
    QPointer<EmbeddedPage> m_embedding;
    bool m_loading = true;
    bool m_canEdit = false;
    bool m_nameLocked = false;
    bool m_hasShop = false;
    std::int64_t m_version = 0;
    QString m_name, m_description, m_nameError;
    std::vector<Json> m_menus;
    MenuItemDialogState *m_menuDialog = nullptr;
    GroupNameDialogState *m_groupDialog = nullptr;
};

} // namespace velmora
