import QtQuick
import Quimo.Design

OnboardingStep {
    required property var flow
    objectName: "introStep"
    title: "Welcome back"
    body: "Quimo has changed since you set it up: it can now read what's inside your files and sort new arrivals in a few ways. Two quick questions, and you're back."
    showBack: false
    onForward: flow.advance("intro")
}
