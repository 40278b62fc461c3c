pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.L10n

// A branch whose page has not landed yet: the shared empty state under the branch's title.
Rectangle {
    id: page
    objectName: "branchPlaceholder"
    property string titleZh
    property string titleEn
    color: QelTheme.comp.pageBackground

    QelEmptyState {
        anchors.fill: parent
        icon: "栖"
        title: L10n.pick(page.titleZh, page.titleEn)
        message: L10n.pick("这里的内容还在路上。", "What goes here is on its way.")
    }
}
