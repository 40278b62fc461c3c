pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Privacy

// One policy document as selectable text.
Page {
    id: page
    objectName: "policyDocumentPage"
    required property PrivacyConsent consent
    required property string documentKey

    header: ToolBar {
        ToolButton {
            objectName: "policyDocumentBack"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            onClicked: page.StackView.view.pop()
            contentItem: Text {
                text: "‹"
                textFormat: Text.PlainText
                font.pixelSize: 30
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: QelTheme.tokens.ink
            }
        }
        Text {
            objectName: "policyDocumentTitle"
            anchors.centerIn: parent
            text: page.consent.documentTitle(page.documentKey)
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.comp.appBarTitle.size
            font.weight: QelTheme.comp.appBarTitle.weight
            color: QelTheme.tokens.ink
        }
    }

    DocumentText { id: documentText }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: body.implicitHeight + 48
        clip: true
        ScrollBar.vertical: ScrollBar {}

        TextEdit {
            id: body
            objectName: "policyDocumentBody"
            x: (scroller.width - width) / 2
            y: 24
            width: Math.min(760, scroller.width - 48)
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            text: page.consent.documentBody(page.documentKey)
            font.pixelSize: QelTheme.text.bodyMedium.size
            color: QelTheme.tokens.ink
            selectionColor: QelTheme.comp.selection
            onTextChanged: documentText.setLineHeight(body.textDocument, 1.7)
            Component.onCompleted: documentText.setLineHeight(body.textDocument, 1.7)
        }
    }
}
