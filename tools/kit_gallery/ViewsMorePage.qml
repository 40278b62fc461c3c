import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Ui

// Loading faces and community photos.
Column {
    spacing: 8

    SectionLabel { text: "加载状态 Loading faces" }
    Row {
        width: parent.width
        height: 310
        spacing: 10
        QelCard { width: 160; height: parent.height; LoadingState { anchors.fill: parent } }
        QelCard {
            width: (parent.width - 180) / 2; height: parent.height
            EmptyState { anchors.fill: parent; icon: "☺"; title: "还没有好友 No friends yet"; message: "添加好友后在这里聊天" }
        }
        QelCard {
            width: (parent.width - 180) / 2; height: parent.height
            FailureState { anchors.fill: parent; failure: gallery.networkFailure; retry: function() {} }
        }
    }
    Row {
        spacing: 40
        Column {
            spacing: 8
            SectionLabel { text: "社区图片 Community photos" }
            Row {
                spacing: 10
                Repeater {
                    model: [1, 2, 3]
                    Item {
                        required property int modelData
                        width: 120
                        height: 120
                        clip: true
                        CommunityPhoto { anchors.fill: parent; post: 7; image: parent.modelData }
                    }
                }
            }
        }
    }
}
