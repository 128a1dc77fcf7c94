"use strict";
// Table cells of the chain's pages. Every text from the server goes in as text (textContent),
// never as markup; a number's cell keeps the value itself in data-wert.
function cell(row, text, className) {
  const td = row.insertCell();
  td.textContent = text;
  if (className) td.className = className;
  return td;
}

function headerCell(row, text, className) {
  const th = document.createElement("th");
  th.textContent = text;
  if (className) th.className = className;
  row.append(th);
  return th;
}

function numberCell(row, value, className, empty) {
  const td = cell(row, value === null ? empty : value.toLocaleString("de-DE"), "zahl " + className);
  td.dataset.wert = value === null ? "" : String(value);
  return td;
}
