pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Scan

// "扫描结果": a scanned text that is none of the app's own codes, shown as plain text, with
// copy and, for a link, opening it outside the app.
Page {
    id: page
    objectName: "scanResultPage"
    property string text

    ScanResultState { id: result; text: page.text }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("扫描结果", "Scan result")
        canGoBack: true
        onBack: Views.popPage()
    }

    PageWidth {
        anchors.fill: parent
        ScrollColumn {
            anchors.fill: parent
            sideMargin: 16
            spacing: 12
            Section {
                TextEdit {
                    objectName: "scanResultText"
                    width: parent ? parent.width : 0
                    padding: 16
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    text: result.text
                    color: QelTheme.tokens.ink
                    font.pixelSize: QelTheme.text.bodyLarge.size
                }
            }
            Text {
                objectName: "scanResultNote"
                visible: result.kind === "insecureWeb" || result.kind === "app"
                width: parent ? parent.width : 0
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: QelTheme.tokens.inkSecondary
                font.pixelSize: QelTheme.text.bodySmall.size
                text: result.kind === "insecureWeb"
                      ? L10n.pick("这是未加密（http）的网页，为了你的安全，将用手机浏览器打开。",
                                  "This page is not encrypted (http). To keep you safe it opens in your browser.")
                      : L10n.pick("这是其他应用的链接，打开后将离开栖木邻里。",
                                  "This is a link to another app. Opening it leaves Qimu Linli.")
            }
            Button {
                objectName: "scanResultOpen"
                visible: result.kind === "insecureWeb" || result.kind === "app"
                width: parent ? parent.width : 0
                highlighted: true
                text: result.kind === "insecureWeb" ? L10n.pick("在浏览器中打开", "Open in browser")
                                                    : L10n.pick("用其他应用打开", "Open in another app")
                onClicked: result.openOutside()
            }
            TonalButton {
                objectName: "scanResultCopy"
                width: parent ? parent.width : 0
                text: L10n.pick("复制", "Copy")
                onClicked: result.copy()
            }
        }
    }
}
