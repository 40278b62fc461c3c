pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Update

// What the updater knows, and the one action that fits its stage.
Page {
    id: page
    objectName: "updatePage"
    UpdatePageState { id: pageState }
    // After the first frame.
    Timer { interval: 0; running: true; onTriggered: pageState.begin() }
    StackView.onStatusChanged: pageState.setCurrent(StackView.status === StackView.Active)

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("版本更新", "Software update")
        canGoBack: true
        onBack: Views.popPage()
    }

    // Checking
    Column {
        objectName: "updateChecking"
        visible: pageState.body === 0
        anchors.centerIn: parent
        spacing: 16
        QelSpinner { anchors.horizontalCenter: parent.horizontalCenter; size: 28; strokeWidth: 2.5 }
        Text {
            text: L10n.pick("正在检查更新…", "Checking for updates…")
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.text.bodyMedium.size
            color: Design.tones.inkSecondary
        }
    }

    // Up to date
    Column {
        objectName: "updateUpToDate"
        visible: pageState.body === 1
        anchors.centerIn: parent
        spacing: 14
        BrandMark { anchors.horizontalCenter: parent.horizontalCenter; size: 80 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: L10n.pick("栖木邻里", "Qimu Linli") + " " + pageState.currentVersion
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.text.titleMedium.size
            font.weight: Font.DemiBold
            color: QelTheme.scheme.onSurface
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            Text { text: "✓"; color: QelTheme.scheme.primary; font.pixelSize: QelTheme.text.bodyLarge.size }
            Text {
                text: L10n.pick("已是最新版本", "You're up to date")
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.bodyLarge.size
                color: Design.tones.inkSecondary
            }
        }
    }

    // A check that failed
    EmptyState {
        objectName: "updateFailed"
        visible: pageState.body === 2
        anchors.fill: parent
        icon: "☁"
        title: pageState.failureText
        TonalButton {
            objectName: "updateRetry"
            text: L10n.pick("重试", "Retry")
            onClicked: pageState.retryCheck()
        }
    }

    // A release
    Flickable {
        objectName: "updateRelease"
        visible: pageState.body === 3
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: actionBar.top
        contentHeight: details.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        PageWidth {
            width: parent.width
            Column {
                id: details
                topPadding: 16
                spacing: 12
                BrandHero {
                    x: 12
                    width: parent.width - 24
                    height: hero.implicitHeight + 40
                    Column {
                        id: hero
                        anchors.centerIn: parent
                        spacing: 8
                        BrandMark { anchors.horizontalCenter: parent.horizontalCenter; size: 56 }
                        Text {
                            objectName: "updateReleaseTitle"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: pageState.releaseTitle
                            textFormat: Text.PlainText
                            font.pixelSize: QelTheme.text.titleLarge.size
                            font.weight: Font.DemiBold
                            color: QelTheme.scheme.onSurface
                        }
                        Text {
                            objectName: "updateReleaseMeta"
                            anchors.horizontalCenter: parent.horizontalCenter
                            visible: pageState.releaseMeta.length > 0
                            text: pageState.releaseMeta
                            textFormat: Text.PlainText
                            font.pixelSize: QelTheme.text.bodySmall.size
                            color: Design.tones.inkSecondary
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: L10n.pick("当前版本 ", "Current version ") + pageState.currentVersion
                            textFormat: Text.PlainText
                            font.pixelSize: QelTheme.text.bodySmall.size
                            color: Design.tones.inkTertiary
                        }
                    }
                }
                SectionLabel {
                    visible: pageState.notes.length > 0
                    width: parent.width
                    text: L10n.pick("更新内容", "What's new")
                }
                Section {
                    visible: pageState.notes.length > 0
                    width: parent.width
                    TextEdit {
                        objectName: "updateNotes"
                        width: parent ? parent.width : 0
                        padding: 16
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        text: pageState.notes
                        font.pixelSize: QelTheme.text.bodyMedium.size
                        color: QelTheme.scheme.onSurface
                    }
                }
            }
        }
    }

    // The action bar
    Column {
        id: actionBar
        objectName: "updateActionBar"
        visible: pageState.body === 3
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(480, parent.width - 32)
        bottomPadding: 20
        spacing: 10
        Text {
            objectName: "updateNote"
            visible: pageState.actionBar.note.length > 0
            width: parent.width
            text: pageState.actionBar.note
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            lineHeight: 1.5
            font.pixelSize: QelTheme.text.bodySmall.size
            color: pageState.actionBar.noteIsError ? QelTheme.scheme.error : Design.tones.inkSecondary
        }
        ProgressButton {
            objectName: "updateProgress"
            visible: pageState.actionBar.primary === 1
            width: parent.width
            label: pageState.actionBar.label
            progress: pageState.actionBar.fraction
            valueText: pageState.actionBar.valueText
        }
        QelSubmitButton {
            objectName: "updatePrimary"
            visible: pageState.actionBar.primary !== 1
            width: parent.width
            enabled: pageState.actionBar.primary !== 4
            label: pageState.actionBar.label
            onPressed: pageState.primary()
        }
        Button {
            objectName: "updateSecond"
            visible: pageState.actionBar.second.length > 0
            flat: true
            anchors.horizontalCenter: parent.horizontalCenter
            text: pageState.actionBar.second
            onClicked: pageState.second()
        }
    }
}
