pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Design
import Velmora.Ui

// A shared contact or web link: picture, title and subtitle, then what kind of card it is.
Rectangle {
    id: card
    property bubbleContent content
    readonly property bool contact: content.cardKind === Bubble.Contact
    objectName: "sharedCard"
    implicitWidth: 280
    implicitHeight: top.height + 24 + 0.5 + footer.height
    radius: 6
    color: QelTheme.tokens.surface
    border.width: 0.5
    border.color: QelTheme.scheme.outline

    Item {
        id: top
        x: 12
        y: 12
        width: card.width - 24
        height: Math.max(lead.height, texts.implicitHeight)
        Item {
            id: lead
            width: card.contact ? 46 : 42
            height: width
            Avatar {
                visible: card.contact
                size: 46
                name: card.content.title
                seed: card.content.peerId
                url: card.content.avatar
            }
            Image {
                id: icon
                objectName: "cardIcon"
                visible: !card.contact && status === Image.Ready
                anchors.centerIn: parent
                width: 30
                height: 30
                fillMode: Image.PreserveAspectFit
                sourceSize.width: 30
                sourceSize.height: 30
                source: card.content.iconSource
            }
            BubbleIcon {
                objectName: "cardTypeIcon"
                visible: !card.contact && !icon.visible
                anchors.centerIn: parent
                width: 30
                height: 30
                glyph: card.content.cardKind === Bubble.Post ? BubbleIcon.Article
                     : card.content.cardKind === Bubble.Application ? BubbleIcon.Apps : BubbleIcon.Globe
                color: QelTheme.tokens.inkSecondary
            }
        }
        Column {
            id: texts
            x: lead.width + 10
            width: top.width - x
            spacing: 5
            Text {
                width: parent.width
                textFormat: Text.PlainText
                text: card.content.title
                font.pixelSize: 16
                font.weight: Font.DemiBold
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                color: QelTheme.tokens.ink
            }
            Text {
                visible: text.length > 0
                width: parent.width
                textFormat: Text.PlainText
                text: card.content.subtitle
                font.pixelSize: 12
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                color: QelTheme.tokens.inkSecondary
            }
        }
    }
    Rectangle {
        y: top.y + top.height + 12
        width: card.width
        height: 0.5
        color: QelTheme.scheme.outlineVariant
    }
    Item {
        id: footer
        y: top.y + top.height + 12.5
        x: 12
        width: card.width - 24
        height: 30
        BubbleIcon {
            id: footIcon
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            glyph: card.contact ? BubbleIcon.Person : card.content.cardKind === Bubble.Post ? BubbleIcon.Article
                 : card.content.cardKind === Bubble.Application ? BubbleIcon.Apps : BubbleIcon.Chain
            color: card.contact ? QelTheme.tokens.inkSecondary : QelTheme.scheme.primary
        }
        Text {
            objectName: "cardFooter"
            anchors.verticalCenter: parent.verticalCenter
            x: footIcon.width + 5
            width: parent.width - x - (endIcon.visible ? endIcon.width + 6 : 0)
            textFormat: Text.PlainText
            text: card.content.footer
            font.pixelSize: 11
            elide: Text.ElideRight
            color: card.contact ? QelTheme.tokens.inkSecondary : QelTheme.scheme.primary
        }
        BubbleIcon {
            id: endIcon
            visible: !card.contact
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 13
            height: 13
            glyph: card.content.cardKind === Bubble.Link ? BubbleIcon.OpenNew : BubbleIcon.Chevron
            color: QelTheme.tokens.inkSecondary
        }
    }
}
