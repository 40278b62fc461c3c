import QtQuick
import Velmora.Kit
import Velmora.Design

Column {
    id: page
    spacing: 14
    readonly property var people: [
        { id: 101, name: "张伟" }, { id: 102, name: "Lin" }, { id: 103, name: "王芳" },
        { id: 104, name: "  zoe" }, { id: 105, name: "" }, { id: 106, name: "李娜" },
        { id: 107, name: "Émile" }, { id: 108, name: "陈静" }, { id: 109, name: "kim" }]

    QelSectionHeader { text: "应用头像 App avatars: tones by id, sizes, an address that cannot load"; leftPadding: 0 }
    Row {
        spacing: 14
        Repeater {
            model: page.people
            Column {
                required property var modelData
                spacing: 4
                Avatar { name: modelData.name; seed: modelData.id; size: 48 }
                Text { text: "id " + modelData.id; font.pixelSize: 11; color: QelTheme.tokens.inkTertiary }
            }
        }
    }
    Row {
        spacing: 14
        Repeater {
            model: [24, 32, 40, 56, 72, 96]
            Avatar { required property real modelData; name: "栖木"; seed: 3; size: modelData; anchors.verticalCenter: parent.verticalCenter }
        }
        Avatar { name: "Offline"; seed: 8; size: 72; url: "https://cdn.invalid/avatar.png"; anchors.verticalCenter: parent.verticalCenter }
    }

    QelSectionHeader { text: "群头像 Group avatars with 1 to 9 members (the first four are shown)"; leftPadding: 0 }
    Flow {
        width: parent.width
        spacing: 22
        Repeater {
            model: 9
            Column {
                required property int index
                spacing: 4
                GroupAvatar { size: 64; seed: 900 + index; members: page.people.slice(0, index + 1) }
                Text { text: (index + 1) + (index === 0 ? " member" : " members"); font.pixelSize: 11; color: QelTheme.tokens.inkTertiary }
            }
        }
    }
    Row {
        spacing: 18
        Repeater {
            model: [28, 40, 96]
            GroupAvatar { required property real modelData; size: modelData; seed: 7; members: page.people.slice(2, 6) }
        }
        GroupAvatar { size: 64; seed: 12; members: []; anchors.verticalCenter: parent.verticalCenter }
    }
}
