import QtQuick
import Velmora.Kit
import Velmora.Ui

// The files of an errand task, one tappable row each (grouped with dividers when there are
// two or more); a tap downloads, checks and opens the file.
GroupedRows {
    id: root
    property TaskFilesModel files: null
    model: files
    delegate: ListItem {
        id: item
        objectName: "taskFileItem" + index
        required property int index
        required property string name
        required property string sizeText
        required property bool isImage
        QelListRow {
            objectName: "taskFile" + item.index
            dense: true
            tappable: true
            title: item.name
            subtitle: item.sizeText
            leading: Text {
                text: item.isImage ? "🖼" : "🗋"
                font.pixelSize: 22
                color: QelTheme.comp.listIcon || QelTheme.tokens.inkSecondary
            }
            trailing: Text {
                text: "↗"
                font.pixelSize: 18
                color: QelTheme.tokens.inkSecondary
            }
            onTapped: root.files.open(item.index)
        }
    }
}
