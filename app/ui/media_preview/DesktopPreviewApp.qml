import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import Velmora.Ui

// The root of the preview window's own engine: black until the first request, then a fresh
// viewer (picture, video or gallery) for each "show". Escape asks the runner to close the window.
Window {
    id: root
    objectName: "desktopPreviewApp"
    width: 800
    height: 600
    color: "black"

    DesktopPreviewState { id: preview }
    MediaHost {
        id: host
        chinese: preview.chinese
        onToastRequested: (text) => toast.show(text)
        onSaveRequested: (title, suggestedName) => {
            saveDialog.title = title
            saveDialog.selectedFile = "file:" + suggestedName
            saveDialog.open()
        }
        onDialogRequested: (title, message, labels, values) => {
            question.title = title
            question.message = message
            question.labels = labels
            question.values = values
            question.open()
        }
    }

    Item {
        id: content
        anchors.fill: parent
        focus: true
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Escape && event.modifiers === Qt.NoModifier) {
                preview.close()
                event.accepted = true
            }
        }

        // A new generation is a new view: the old one, and its video, go away with it.
        Repeater {
            model: preview.kind === 0 ? 0 : 1
            delegate: Loader {
                id: viewer
                required property int index
                readonly property int generation: preview.generation
                onGenerationChanged: { active = false; active = true }
                width: content.width
                height: content.height
                focus: true
                sourceComponent: preview.kind === 3 ? galleryView : preview.kind === 2 ? videoView : imageView
            }
        }
    }

    Component {
        id: imageView
        ImageViewer {
            objectName: "previewImage"
            host: host
            chinese: preview.chinese
            path: preview.path
            name: preview.name
            bytes: preview.bytes && preview.bytes.byteLength > 0 ? preview.bytes : undefined
            Keys.onEscapePressed: preview.close()
        }
    }
    Component {
        id: videoView
        VideoViewer {
            objectName: "previewVideo"
            host: host
            chinese: preview.chinese
            path: preview.path
            name: preview.name
            autoplay: true
            embedded: false
            Keys.onEscapePressed: preview.close()
        }
    }
    Component {
        id: galleryView
        MediaGallery {
            objectName: "previewGallery"
            host: host
            chinese: preview.chinese
            gallery: preview.gallery
            closeAction: () => preview.close()
            Keys.onEscapePressed: preview.close()
        }
    }

    FileDialog {
        id: saveDialog
        fileMode: FileDialog.SaveFile
        onAccepted: host.answerSave(selectedFile)
        onRejected: host.answerSave("")
    }

    Dialog {
        id: question
        property string message: ""
        property var labels: []
        property var values: []
        property bool answered: false
        anchors.centerIn: parent
        modal: true
        onOpened: answered = false
        onClosed: if (!answered) host.answerDialog(undefined, false)
        contentItem: Column {
            spacing: 16
            Text { width: 320; text: question.message; wrapMode: Text.Wrap; textFormat: Text.PlainText }
            Row {
                spacing: 8
                Repeater {
                    model: question.labels.length
                    delegate: Button {
                        required property int index
                        text: question.labels[index]
                        onClicked: {
                            question.answered = true
                            host.answerDialog(question.values[index], true)
                            question.close()
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        id: toast
        objectName: "previewToast"
        property string text: ""
        function show(t) { text = t; visible = true; toastTimer.restart() }
        visible: false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 48
        radius: 8
        color: "#e6333333"
        width: toastText.implicitWidth + 32
        height: toastText.implicitHeight + 20
        Text {
            id: toastText
            anchors.centerIn: parent
            text: toast.text
            textFormat: Text.PlainText
            color: "white"
        }
        Timer { id: toastTimer; interval: 2000; onTriggered: toast.visible = false }
    }
}
