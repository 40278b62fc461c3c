pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design as VD
import Velmora.Pages.Community

// One post in a list: title row with its tag, meta line, body, reward tag, photos, and the
// author with the like and reply buttons. Every service text is plain text. A tap anywhere
// opens the post.
Item {
    id: root
    property double postId: 0
    property double revision: 0
    property string title
    property string body
    property bool pinned: false
    property bool showsTitle: false
    property bool pinInBody: false
    property string tagText
    property int tagTone: 0
    property bool tagTappable: false
    property double categoryId: 0
    property string metaLine
    property string rewardText
    property var images: []
    property bool liked: false
    property string likeText
    property bool likeEnabled: false
    property string replyText
    property bool canInteract: false
    property string author
    property double authorSeed: 0
    property string avatar
    property bool application: false
    property string applicationTap
    property bool hasLocation: false
    property string distanceText
    property bool liking: false
    property bool showAuthor: true

    signal opened()
    signal likeRequested()
    signal categoryTapped(double id)
    signal photoOpened(int index)
    signal applicationOpened(string route)

    // None, success, warning, error, secondary (the status tones of a tag).
    function toneColor(tone) {
        switch (tone) {
        case 1: return VD.Design.tones.success
        case 2: return VD.Design.tones.warning
        case 3: return VD.Design.tones.danger
        case 4: return VD.Design.tones.inkSecondary
        default: return QelTheme.scheme.primary
        }
    }

    objectName: "communityCard-" + root.postId
    implicitHeight: content.implicitHeight + 14 + 10 + 10

    QelCard {
        id: card
        x: 12
        y: 5
        width: root.width - 24
        height: root.height - 10
        tappable: true
        onTapped: root.opened()

        Column {
            id: content
            x: 14
            y: 14
            width: card.width - 28

            // Title row: the title line (or its place) and the tag at the right.
            Item {
                width: parent.width
                height: Math.max(titleLine.visible ? titleLine.implicitHeight : 0, tag.visible ? tag.implicitHeight : 0)
                CommunityTitleLine {
                    id: titleLine
                    width: parent.width - (tag.visible ? tag.width + 8 : 0)
                    visible: root.showsTitle
                    title: root.title
                    pinned: root.pinned
                }
                CommunityTag {
                    id: tag
                    objectName: "communityTag-" + root.postId
                    anchors.right: parent.right
                    y: 2
                    text: root.tagText
                    tint: root.toneColor(root.tagTone)
                    tappable: root.tagTappable
                    onTapped: root.categoryTapped(root.categoryId)
                }
            }
            Text {
                objectName: "communityMeta"
                visible: root.metaLine.length > 0
                width: parent.width
                topPadding: 4
                text: root.metaLine
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 12
                color: VD.Design.tones.inkSecondary
            }
            Item {
                visible: root.body.length > 0
                width: parent.width
                height: visible ? bodyText.implicitHeight + (root.title.trim().length > 0 ? 6 : 0) : 0
                // Parts few cards show are made only on the cards that show them, from their
                // files (Qt 6.4's Loader refuses a bound inline component).
                Loader {
                    id: inlinePin
                    active: root.pinInBody
                    y: (root.title.trim().length > 0 ? 6 : 0) + 4
                    source: "CommunityPinMark.qml"
                    // The body's first line makes room for the badge as it is laid out.
                    onWidthChanged: bodyText.forceLayout()
                }
                Text {
                    id: bodyText
                    objectName: "communityBody"
                    y: root.title.trim().length > 0 ? 6 : 0
                    width: parent.width
                    // The inline badge takes the start of the first line.
                    leftPadding: 0
                    text: root.body
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    maximumLineCount: root.title.trim().length > 0 ? 3 : 4
                    lineHeight: 1.5
                    font.pixelSize: root.title.trim().length > 0 ? 14.5 : 15
                    color: Qt.alpha(QelTheme.tokens.ink, root.title.trim().length > 0 ? 0.84 : 1)
                    onLineLaidOut: line => {
                        if (line.number === 0 && root.pinInBody) {
                            line.x = inlinePin.width + 6
                            line.width = width - inlinePin.width - 6
                        }
                    }
                }
            }
            Item {
                visible: root.rewardText.length > 0
                width: parent.width
                height: visible ? reward.implicitHeight + 10 : 0
                Loader {
                    id: reward
                    active: root.rewardText.length > 0
                    y: 10
                    source: "CommunityTag.qml"
                    onLoaded: {
                        const tag = reward.item as CommunityTag
                        tag.objectName = "communityReward"
                        tag.maxWidth = Qt.binding(() => content.width)
                        tag.text = Qt.binding(() => root.rewardText)
                        tag.icon = "¥"
                        tag.tint = Qt.binding(() => VD.Design.tones.warning)
                    }
                }
            }
            Item {
                visible: root.images.length > 0
                width: parent.width
                height: visible ? photos.implicitHeight + 10 : 0
                CommunityPhotos {
                    id: photos
                    y: 10
                    width: parent.width
                    postId: root.postId
                    revision: root.revision
                    images: root.images
                    onOpened: index => root.photoOpened(index)
                }
            }
            // Bottom row.
            Item {
                width: parent.width
                height: Math.max(authorRow.implicitHeight, actions.implicitHeight) + 8
                Row {
                    id: authorRow
                    y: 8
                    width: parent.width - actions.width - 8
                    spacing: 6
                    VD.Avatar {
                        visible: root.showAuthor
                        anchors.verticalCenter: parent.verticalCenter
                        size: 20
                        name: root.author
                        seed: root.authorSeed
                        url: root.avatar
                        // Exclusive, so that the card's own tap does not open the post too; on
                        // an item of its own (on a Text in a list, Qt 6.4 drops the exclusive tap).
                        Item {
                            anchors.fill: parent
                            TapHandler {
                                enabled: root.applicationTap.length > 0
                                gesturePolicy: TapHandler.ReleaseWithinBounds
                                onTapped: root.applicationOpened(root.applicationTap)
                            }
                        }
                    }
                    Text {
                        objectName: "communityAuthor-" + root.postId
                        visible: root.showAuthor && root.author.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, 140)
                        text: root.author
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: QelTheme.tokens.ink
                        Item {
                            anchors.fill: parent
                            TapHandler {
                                enabled: root.applicationTap.length > 0
                                gesturePolicy: TapHandler.ReleaseWithinBounds
                                onTapped: root.applicationOpened(root.applicationTap)
                            }
                        }
                    }
                    Loader {
                        id: appTag
                        active: root.showAuthor && root.application
                        visible: appTag.active
                        anchors.verticalCenter: parent.verticalCenter
                        source: "CommunityTag.qml"
                        onLoaded: (appTag.item as CommunityTag).text = Qt.binding(() => L10n.pick("应用号", "App"))
                    }
                    Text {
                        visible: root.hasLocation
                        anchors.verticalCenter: parent.verticalCenter
                        text: "⌖"
                        font.pixelSize: 13
                        color: VD.Design.tones.inkSecondary
                    }
                    Text {
                        visible: root.hasLocation
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, 120)
                        text: root.distanceText
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 12
                        color: VD.Design.tones.inkSecondary
                    }
                }
                CommunityActions {
                    id: actions
                    anchors.right: parent.right
                    y: 8
                    postId: root.postId
                    liked: root.liked
                    likeText: root.likeText
                    replyText: root.replyText
                    canInteract: root.canInteract
                    busy: root.liking
                    onLike: root.likeRequested()
                    onReply: root.opened()
                }
            }
        }
    }
}
