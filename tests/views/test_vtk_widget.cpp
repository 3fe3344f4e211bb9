#include <QOpenGLContext>
#include <QTest>
#include <QVTKOpenGLNativeWidget.h>
#include <gtest/gtest.h>

// The virtual display gives the VTK widget a working OpenGL context.
TEST(VtkWidget, GetsAnOpenGLContext) {
    QVTKOpenGLNativeWidget widget;
    widget.resize(200, 150);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    ASSERT_NE(widget.context(), nullptr);
    EXPECT_GE(widget.context()->format().majorVersion(), 3);
}
