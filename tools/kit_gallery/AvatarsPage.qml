import QtQuick
import Velmora.Kit

Column {
    id: page
    spacing: 14
    readonly property var people: [
        { name: "张三", seed: 0 }, { name: "  zoe", seed: 1 }, { name: "Émile", seed: 2 },
        { name: "", seed: 3 }, { name: "😀 smile", seed: 4 }, { name: "李四", seed: -7 },
        { name: "王五", seed: 6 }, { name: "kim", seed: 7 }]

    QelSectionHeader { text: "头像 Avatars: six tone pairs, blank name, emoji, seeds 7 and −7"; leftPadding: 0 }
    Row {
        spacing: 14
        Repeater {
            model: page.people
            Column {
                required property var modelData
                spacing: 4
                QelAvatar { name: modelData.name; seed: modelData.seed; size: 48 }
                Text {
                    text: "seed " + modelData.seed
                    font.pixelSize: 11
                    color: QelTheme.tokens.inkTertiary
                }
            }
        }
    }

    QelSectionHeader { text: "尺寸与图片 Sizes; a picture; a broken picture falls back"; leftPadding: 0 }
    Row {
        spacing: 14
        Repeater {
            model: [24, 32, 40, 56, 72]
            QelAvatar { required property real modelData; name: "栖"; seed: 5; size: modelData; anchors.verticalCenter: parent.verticalCenter }
        }
        QelAvatar { name: "Pic"; seed: 2; size: 72; image: gallery.facePicture }
        QelAvatar { name: "broken"; seed: 1; size: 72; image: "file:///nonexistent/face.png" }
    }

    QelSectionHeader { text: "群头像 Group avatars: 0, 1, 2, 3, 4 and 6 members; with a picture"; leftPadding: 0 }
    Row {
        spacing: 18
        Repeater {
            model: [0, 1, 2, 3, 4, 6]
            Column {
                required property int modelData
                spacing: 4
                QelGroupAvatar {
                    size: 64
                    seed: 9
                    members: page.people.slice(0, modelData)
                }
                Text { text: modelData + (modelData === 1 ? " member" : " members"); font.pixelSize: 11; color: QelTheme.tokens.inkTertiary }
            }
        }
        QelGroupAvatar {
            size: 64
            members: [{ name: "a", seed: 1, image: gallery.facePicture }, { name: "b", seed: 2 }, { name: "c", seed: 3, image: gallery.facePicture }]
        }
    }
    Row {
        spacing: 18
        Repeater {
            model: [28, 40, 96]
            QelGroupAvatar {
                required property real modelData
                size: modelData
                members: [{ name: "林", seed: 1 }, { name: "陈", seed: 2 }, { name: "周", seed: 3 }, { name: "吴", seed: 4 }]
            }
        }
    }
}
