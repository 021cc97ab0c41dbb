// Keeps the resource object library non-empty; the .qrc files register themselves at start-up.
namespace halvana {
int resourcesLinked = 1;
}
