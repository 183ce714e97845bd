import QtQuick
import Quimo.Builder
import Quimo.Design

// The question cards of one step, answers kept in the controller under the
// step's answer map; the answered flags are the list's own and start from
// the answers already given.
Column {
    id: root
    required property ProjectBuilderController controller
    property int step: 2
    property var questions: []
    property var answeredFlags: ({})
    spacing: 10

    function hydrate() {
        const flags = Object.assign({}, answeredFlags)
        for (const q of questions)
            if (controller.answerFor(step, q.id).length > 0)
                flags[q.id] = true
        answeredFlags = flags
    }
    function setFlag(id, value) {
        const flags = Object.assign({}, answeredFlags)
        flags[id] = value
        answeredFlags = flags
    }
    Component.onCompleted: hydrate()

    Repeater {
        model: root.questions
        delegate: ProjectBuilderQuestionCard {
            required property var modelData
            objectName: "questionCard"
            width: root.width
            questionId: modelData.id
            questionText: modelData.question
            options: modelData.options
            allowCustom: modelData.allowCustom
            answer: root.controller.answersRevision >= 0 ? root.controller.answerFor(root.step, modelData.id) : ""
            answered: root.answeredFlags[modelData.id] === true
            onAnswerChosen: text => root.controller.setAnswer(root.step, modelData.id, text)
            onAnsweredChanged: if (answered !== (root.answeredFlags[modelData.id] === true)) root.setFlag(modelData.id, answered)
        }
    }
}
