<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>FirstHelpPopup</name>
    <message>
        <source>TEXT_FIRSTSTEPS_SENDUNGEN_NOW</source>
        <translation>&lt;p&gt;Hier siehst du, welche Sendungen gerade laufen.&lt;/p&gt;&lt;p&gt;Ein Klick auf eine Sendung spielt ihren Sender ab.&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>PlayerPopup</name>
    <message>
        <source>TEXT_ANTWORT_MERKEN</source>
        <translation>Antwort merken</translation>
    </message>
</context>
</TS>
