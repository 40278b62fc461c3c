pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Wallet

// A receiving account's QR picture: loading, "加载失败", or the picture 220 wide, rounded.
Item {
    id: root
    property string reference
    implicitWidth: 220
    implicitHeight: imageState.face.kind === AsyncFace.Data ? 220 : 200
    SignedImageState { id: imageState; reference: root.reference }
    LoadingState {
        visible: imageState.face.kind === AsyncFace.Loading
        anchors.fill: parent
    }
    Text {
        visible: imageState.face.kind === AsyncFace.Error
        anchors.centerIn: parent
        text: L10n.pick("加载失败", "Couldn't load")
        textFormat: Text.PlainText
        color: Design.tones.inkSecondary
    }
    Rectangle {
        visible: imageState.face.kind === AsyncFace.Data
        anchors.fill: parent
        radius: 14
        clip: true
        color: "white"
        MoneyPicture {
            objectName: "manualQr"
            anchors.fill: parent
            bytes: imageState.bytes
        }
    }
}
